#include "platform/notification_state.h"

#include <memory>
#include <mutex>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
// XESetError: the per-connection error hook. Its header defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max
#undef Status  // Xlib's, in the way of ours

namespace platform {
namespace {

constexpr int kFullScreen = 3;          // QUNS_RUNNING_D3D_FULL_SCREEN
constexpr int kAcceptsNotifications = 5;  // QUNS_ACCEPTS_NOTIFICATIONS

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// Errors of our own requests must not reach the process-wide Xlib handlers: the default one
// ends the process, and the toolkit's is not meant for this connection. The hook below marks
// them here instead; it only runs inside a request made under the query's lock.
bool g_request_failed = false;
bool g_connection_lost = false;

int on_x_error(Display*, xError*, XExtCodes*, int* result) {
  g_request_failed = true;
  *result = 0;
  return 1;  // handled
}

void on_connection_lost(Display*, void*) { g_connection_lost = true; }

// A connection of its own, so that the reminder thread never touches the toolkit's; used by one
// caller at a time.
class ActiveWindowQuery {
 public:
  Result<int> state() {
    if (!display_ || g_connection_lost) {
      if (auto opened = open(); !opened) return fail(opened.error());
    }
    g_request_failed = false;
    const Window root = DefaultRootWindow(display_.get());
    auto active = property(root, active_window_, XA_WINDOW);
    if (!active) return fail(active.error());
    // Without an active window (or a window manager that names it) nothing is full screen.
    if (active->empty() || active->front() == 0) return kAcceptsNotifications;
    auto states = property(static_cast<Window>(active->front()), wm_state_, XA_ATOM);
    if (!states) return fail(states.error());
    for (unsigned long atom : *states)
      if (atom == fullscreen_) return kFullScreen;
    return kAcceptsNotifications;
  }

 private:
  Status open() {
    display_.reset();
    g_connection_lost = false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return fail("cannot open the X display");
    display_.reset(display);
    XExtCodes* codes = XAddExtension(display);
    if (codes == nullptr) {
      display_.reset();
      return fail("cannot watch the X connection for errors");
    }
    XESetError(display, codes->extension, on_x_error);
    XSetIOErrorExitHandler(display, on_connection_lost, nullptr);
    active_window_ = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    wm_state_ = XInternAtom(display, "_NET_WM_STATE", False);
    fullscreen_ = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    return {};
  }

  // The 32-bit items of a window property; empty when the window does not have it.
  Result<std::vector<unsigned long>> property(Window window, Atom name, Atom type) {
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display_.get(), window, name, 0, 1024, False, type, &actual_type, &format,
                                          &count, &after, &data);
    std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
    if (status != Success || g_request_failed || g_connection_lost) return fail("the X server did not answer the query");
    std::vector<unsigned long> items;
    if (actual_type != type || format != 32 || data == nullptr) return items;
    const auto* longs = reinterpret_cast<const unsigned long*>(data);  // Xlib hands out 32-bit items as longs
    items.assign(longs, longs + count);
    return items;
  }

  std::unique_ptr<Display, DisplayCloser> display_;
  Atom active_window_ = None, wm_state_ = None, fullscreen_ = None;
};

struct NotificationState {
  std::mutex mutex;
  std::function<Result<int>()> override_source;
  ActiveWindowQuery query;
};

// Never destroyed: the reminder thread may still ask while the process exits.
NotificationState& shared() {
  static auto* state = new NotificationState;
  return *state;
}

}  // namespace

Result<int> user_notification_state() {
  NotificationState& state = shared();
  std::function<Result<int>()> source;
  {
    std::lock_guard lock(state.mutex);
    source = state.override_source;
    if (!source) return state.query.state();
  }
  return source();
}

void set_user_notification_state_for_testing(std::function<Result<int>()> source) {
  NotificationState& state = shared();
  std::lock_guard lock(state.mutex);
  state.override_source = std::move(source);
}

}  // namespace platform
