/*
 * Runs the desktop shell on one GLib main loop: start_toolkit prepares GTK, the web context and
 * the tray host, run creates the configured windows and calls the setup callback, and the
 * destructor takes it down again. Work from other threads reaches GTK through the loop queue,
 * either waiting for a result (on_loop) or posted without waiting (events to pages). The window
 * list is shared between threads under windows_mutex_, which is released before windows are
 * created, destroyed or sent an event. start_toolkit has to succeed before run, because it makes
 * the main loop that run enters.
 */
#include "gtk_app.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <random>

#include <nlohmann/json.hpp>

#include "asset_scheme.h"
#include "folder_dialog.h"
#include "monitors.h"
#include "page_bridge.h"
#include "platform/fatal.h"
#include "web_data_folders.h"
#include "web_process_options.h"
#include "web_window.h"
#include "webdriver_support.h"

namespace shell::gtk {
namespace {

GdkPixbuf* pixbuf_of(const Image& image) {
  // The pixbuf reads width * 4 bytes a row without knowing the buffer's size, so a mismatch has to
  // be refused here: 32 x 32 needs exactly 4096 bytes. Widening to size_t first keeps the product
  // from wrapping at 32 bits.
  if (image.width == 0 || image.height == 0 || image.rgba.size() != std::size_t{image.width} * image.height * 4)
    return nullptr;
  // g_bytes_new copies the pixels and the pixbuf holds its own reference to them, so neither the
  // image nor this reference has to outlive the call.
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                                static_cast<int>(image.height), static_cast<int>(image.width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

// The bare unexpected converts to a Result of whichever value type the caller returns, so the menu
// and tray calls can share it.
std::unexpected<std::string> no_tray() { return platform::fail("the shell has no tray"); }

// Four 32-bit draws, each padded to eight hex digits, give 32 characters; without the padding a
// small draw such as 0x2a would shorten the token.
std::string random_token() {
  std::random_device source;
  std::string token;
  char digits[9];
  for (int i = 0; i < 4; ++i) {
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(source()));
    token += digits;
  }
  return token;
}

}  // namespace

// Constructing the LoopQueue here is what makes the calling thread the loop thread.
GtkApp::GtkApp(AppContext context)
    : context_(std::move(context)), loop_(std::make_shared<LoopQueue>()), bridge_token_(random_token()) {}

GtkApp::~GtkApp() {
  tray_.reset();
  std::vector<std::shared_ptr<WebWindow>> windows;
  {
    // The list is emptied under the lock but the windows are destroyed outside it:
    // window_destroyed takes the same mutex, which is not recursive. It then finds no entry to
    // erase, so it asks for no exit.
    std::lock_guard lock(windows_mutex_);
    windows.swap(windows_);
  }
  for (auto& window : windows) window->destroy();
  loop_->close();
  // Released after the windows, and while context_ still exists: the scheme handler registered in
  // start_toolkit refers to context_, a member that goes only after this body.
  if (web_context_) g_object_unref(web_context_);
  if (icon_) g_object_unref(icon_);
  if (main_loop_) g_main_loop_unref(main_loop_);
}

platform::Status GtkApp::start_toolkit() {
  set_web_process_options();
  // Only X11 lets a window be placed and kept above; a Wayland session offers it through XWayland.
  gdk_set_allowed_backends("x11");
  // Unlike gtk_init, this reports a display that cannot be opened instead of ending the process,
  // so the cause can be returned as text. The backend choice above has to come before it.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
      return platform::fail("no X server: DISPLAY is not set (in a Wayland session, XWayland provides one)");
    return platform::fail(std::string("cannot open the X display ") + display);
  }
  main_loop_ = g_main_loop_new(nullptr, FALSE);
  if (context_.default_window_icon) icon_ = pixbuf_of(*context_.default_window_icon);
  web_context_ = new_web_context(context_.product_name, context_.ephemeral_web_data);
  register_app_scheme(web_context_, context_);
  if (webdriver_requested()) {
    // Has to be set before the first window is built, as window_build_from_config reads it when it
    // creates a view.
    automation_ = true;
    allow_webdriver(web_context_, *this);
  }
  tray_ = make_tray_host(*this);
  return {};
}

void GtkApp::create_configured_windows() {
  for (const WindowConfig& config : context_.windows) {
    if (!config.create) continue;
    if (auto built = window_build_from_config(config); !built)
      platform::fatal_stop("cannot create the window " + config.label + ": " + built.error());
  }
}

int GtkApp::run() {
  // The configured windows and then the setup run on the loop's first event, before anything
  // queued meanwhile.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto& self = *static_cast<GtkApp*>(data);
        self.create_configured_windows();
        if (!self.setup_) return G_SOURCE_REMOVE;
        platform::Status done;
        // GLib calls this lambda from C code, which an exception must not unwind through; a
        // throwing setup therefore ends in the same fatal stop as one that returns an error.
        try {
          done = self.setup_(self);
        } catch (const std::exception& e) {
          done = platform::fail(e.what());
        }
        if (!done) platform::fatal_stop("Failed to setup app: error encountered during setup hook: " + done.error());
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  // Quitting a loop that is not yet running has no effect, since g_main_loop_run marks it running
  // again. The flag keeps an exit requested before this point from being lost.
  if (!exit_requested_) g_main_loop_run(main_loop_);
  // A tray host's "Quit" click waits for its reply; it must leave before the process does.
  if (tray_) tray_->flush();
  // From here on nothing runs queued tasks, so threads waiting in run_and_wait have to be
  // released.
  loop_->close();
  return exit_code_;
}

// The code is stored before the loop is told to quit, because run returns it once the loop ends.
// With repeated calls before that, the latest code wins.
void GtkApp::app_exit(int code) {
  exit_code_ = code;
  exit_requested_ = true;
  if (main_loop_) g_main_loop_quit(main_loop_);
}

platform::Result<std::optional<std::string>> GtkApp::pick_folder_dialog(Window& owner) {
  // The loop must stay free to answer the page while the dialog is open.
  if (on_loop_thread()) return platform::fail("the folder dialog is not shown from the event-loop thread");
  // Shared because a promise can only be moved, while the std::function that carries it has to be
  // copyable.
  auto answer = std::make_shared<std::promise<FolderChoice>>();
  auto chosen = answer->get_future();
  // The label is copied and the window looked up again on the loop thread: the owner may be
  // destroyed between this call and the moment the task runs.
  loop_->post([this, label = owner.label(), answer] {
    std::shared_ptr<WebWindow> window;
    {
      std::lock_guard lock(windows_mutex_);
      for (auto& w : windows_)
        if (w->label() == label && w->alive()) window = w;
    }
    if (!window) return answer->set_value(platform::fail("window " + label + " is closed"));
    show_folder_chooser(window->gtk_window(), [answer](FolderChoice choice) { answer->set_value(std::move(choice)); });
  });
  try {
    return chosen.get();
  } catch (const std::future_error&) {
    return platform::fail("the event loop has ended");
  }
}

template <class R>
R GtkApp::on_loop(std::function<R()> body, R when_ended) {
  // Starts as the answer for a closed queue, in which case the body never runs and this value is
  // returned unchanged. Capturing by reference works because the call waits.
  R result = std::move(when_ended);
  loop_->run_and_wait([&] { result = body(); });
  return result;
}

platform::Result<std::shared_ptr<Window>> GtkApp::window_build_from_config(const WindowConfig& config) {
  using R = platform::Result<std::shared_ptr<Window>>;
  return on_loop<R>(
      [&]() -> R {
        WebKitWebView* related = nullptr;
        {
          std::lock_guard lock(windows_mutex_);
          for (auto& w : windows_) {
            if (w->label() == config.label) return platform::fail("a window labelled " + config.label + " already exists");
            // Takes the first living window in creation order. While there is none, related stays
            // null and the new view starts unrelated; only such a view is created with the
            // automation flag.
            if (!related && w->alive()) related = w->web_view();
          }
        }
        // One web process for all pages: every later view is related to the first.
        auto window = WebWindow::create(*this, config, related, automation_ && !related);
        if (!window) return std::unexpected(window.error());
        {
          std::lock_guard lock(windows_mutex_);
          windows_.push_back(*window);
        }
        if (window_handler_) {
          // The window keeps this handler, so a shared pointer in it would make the window own
          // itself and never be freed.
          std::weak_ptr<WebWindow> weak = *window;
          (*window)->on_event([this, weak](const WindowEvent& event) {
            if (auto self = weak.lock()) window_handler_(*this, *self, event);
          });
        }
        return std::shared_ptr<Window>(*window);
      },
      platform::fail("the event loop has ended"));
}

// Unlike emit, this does not check alive(), so a window still listed but already destroyed can be
// returned.
std::shared_ptr<Window> GtkApp::find_window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  for (auto& w : windows_)
    if (w->label() == label) return w;
  return nullptr;
}

void GtkApp::window_destroyed(WebWindow& window) {
  // Without this reference, erasing the entry could run the window's destructor while the mutex is
  // held, and the caller's reference could dangle.
  std::shared_ptr<WebWindow> keep;  // released after the lock
  bool last = false;
  {
    std::lock_guard lock(windows_mutex_);
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
      if (it->get() != &window) continue;
      keep = *it;
      windows_.erase(it);
      // Set only when an entry was really removed. The running check below also protects an
      // earlier exit code: after app_exit(3) the loop no longer counts as running, so closing the
      // last window does not replace 3 with 0.
      last = windows_.empty();
      break;
    }
  }
  // A program whose last window has gone has nothing left to show.
  if (last && main_loop_ && g_main_loop_is_running(main_loop_)) app_exit(0);
}

WebKitWebView* GtkApp::automation_view() {
  std::lock_guard lock(windows_mutex_);
  for (auto& w : windows_)
    if (w->alive()) return w->web_view();
  return nullptr;
}

platform::Result<std::vector<Monitor>> GtkApp::list_monitors() {
  using R = platform::Result<std::vector<Monitor>>;
  return on_loop<R>(all_monitors, platform::fail("the event loop has ended"));
}

platform::Result<std::optional<Monitor>> GtkApp::monitor_primary() {
  using R = platform::Result<std::optional<Monitor>>;
  return on_loop<R>(primary_monitor, platform::fail("the event loop has ended"));
}

platform::Result<std::pair<double, double>> GtkApp::cursor_point() {
  using R = platform::Result<std::pair<double, double>>;
  return on_loop<R>(pointer_position, platform::fail("the event loop has ended"));
}

// Without a label the event goes to each living window. Name and payload are checked on the
// calling thread so that the caller gets those errors; a label that matches no window still
// returns success.
platform::Status GtkApp::emit(std::optional<std::string_view> label, std::string_view event,
                              const std::string& payload) {
  if (!event_name_valid(event)) return platform::fail("invalid event name " + std::string(event));
  // Checked, not parsed and written again: the payload keeps its member order.
  if (!nlohmann::json::accept(payload)) return platform::fail("the payload of " + std::string(event) + " is not JSON");
  // Label, name and payload are copied because the posted task can run after the caller's strings
  // have gone.
  auto deliver = [this, label = label ? std::optional<std::string>(*label) : std::nullopt, event = std::string(event),
                  text = payload] {
    // Targets are collected under the lock and sent to after it; the shared pointers keep them in
    // memory meanwhile.
    std::vector<std::shared_ptr<WebWindow>> targets;
    {
      std::lock_guard lock(windows_mutex_);
      for (auto& w : windows_)
        if (w->alive() && (!label || w->label() == *label)) targets.push_back(w);
    }
    for (auto& w : targets) emit_to_page(w->web_view(), event, text);
  };
  // On the loop thread at once, so that a command's event reaches the page before its answer.
  if (on_loop_thread())
    deliver();
  else
    loop_->post(std::move(deliver));
  return {};
}

platform::Status GtkApp::emit_to_all(std::string_view event, const std::string& json_payload) {
  return emit(std::nullopt, event, json_payload);
}

platform::Status GtkApp::emit_to_window(std::string_view label, std::string_view event,
                                        const std::string& json_payload) {
  return emit(label, event, json_payload);
}

void GtkApp::dispatch_command(CommandCall call, std::shared_ptr<CommandReply> reply) {
  // Copied up front so that the "not found" text does not depend on what the dispatcher does with
  // the call.
  const std::string name = call.name;
  bool handled = false;
  try {
    // True means the dispatcher has taken charge of the reply, perhaps to answer later. False, or
    // no dispatcher at all, gets the rejection below, so the page is not left waiting.
    handled = dispatcher_ && dispatcher_(*this, call, reply);
  } catch (const std::exception& e) {
    reply->reject(e.what());
    return;
  }
  if (!handled) reply->reject("Command " + name + " not found");
}

platform::Result<std::shared_ptr<MenuItem>> GtkApp::menu_item_new(const std::string& id, const std::string& text,
                                                                  bool enabled) {
  using R = platform::Result<std::shared_ptr<MenuItem>>;
  // tray_ is tested inside the body, on the loop thread, where start_toolkit also sets it.
  return on_loop<R>([&]() -> R { return tray_ ? tray_->menu_item_new(id, text, enabled) : no_tray(); },
                    platform::fail("the event loop has ended"));
}

platform::Result<std::shared_ptr<MenuItem>> GtkApp::menu_separator_new() {
  using R = platform::Result<std::shared_ptr<MenuItem>>;
  return on_loop<R>([&]() -> R { return tray_ ? tray_->menu_separator_new() : no_tray(); },
                    platform::fail("the event loop has ended"));
}

platform::Result<std::shared_ptr<Menu>> GtkApp::menu_from_items(std::vector<std::shared_ptr<MenuItem>> items) {
  using R = platform::Result<std::shared_ptr<Menu>>;
  // Moving out of the captured parameter is fine because the body runs at most once.
  return on_loop<R>([&]() -> R { return tray_ ? tray_->menu_from_items(std::move(items)) : no_tray(); },
                    platform::fail("the event loop has ended"));
}

platform::Result<std::shared_ptr<TrayIcon>> GtkApp::tray_build(TrayBuilder builder) {
  using R = platform::Result<std::shared_ptr<TrayIcon>>;
  return on_loop<R>([&]() -> R { return tray_ ? tray_->tray_build(std::move(builder)) : no_tray(); },
                    platform::fail("the event loop has ended"));
}

std::shared_ptr<TrayIcon> GtkApp::find_tray(std::string_view id) {
  // Null is returned alike when there is no tray host and when the loop has ended, so callers
  // cannot tell these apart.
  return on_loop<std::shared_ptr<TrayIcon>>([&] { return tray_ ? tray_->find_tray(id) : nullptr; }, nullptr);
}

}  // namespace shell::gtk
