/*
 * Checks user_notification_state against a real X display by writing the window properties a
 * window manager would write. The fixture opens its own connection and makes one window;
 * set_active and set_state change the properties and wait for the server, after which a test asks
 * for the state. Of the answers seen here, 3 stands for an active full-screen window and 5 for the
 * other readable states. The last test swaps in a source of its own and takes it out again.
 */
#include "platform/notification_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The test plays the window manager: it names the active window on the root window and sets
// that window's state, as a real one would.
class NotificationStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves SetUp and the test body is not run, but TearDown still is, which is why it
    // checks for a null display.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    root_ = DefaultRootWindow(display_);
    window_ = XCreateSimpleWindow(display_, root_, 0, 0, 10, 10, 0, 0, 0);
    // Clears an active window left on the root by something earlier, as the first check expects
    // none.
    XDeleteProperty(display_, root_, atom("_NET_ACTIVE_WINDOW"));
    XSync(display_, False);
  }
  void TearDown() override {
    if (display_ == nullptr) return;
    XDeleteProperty(display_, root_, atom("_NET_ACTIVE_WINDOW"));
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }

  Atom atom(const char* name) { return XInternAtom(display_, name, False); }
  void set_active(Window window) {
    // Xlib takes data of format 32 as an array of longs, whatever the size of a long. Window and
    // Atom are of that size, so their addresses can be passed as they are.
    XChangeProperty(display_, root_, atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&window), 1);
    XSync(display_, False);
  }
  void set_state(std::vector<Atom> states) {
    XChangeProperty(display_, window_, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(states.data()), static_cast<int>(states.size()));
    // Waits until the server has handled the change; a query over another connection could
    // otherwise still see the old state.
    XSync(display_, False);
  }

  Display* display_ = nullptr;
  Window root_ = 0, window_ = 0;
};

TEST_F(NotificationStateTest, AFullScreenActiveWindowIsBusy) {
  EXPECT_EQ(platform::user_notification_state(), 5) << "no window manager names an active window";

  set_active(window_);
  EXPECT_EQ(platform::user_notification_state(), 5) << "a window without a state";

  // Full screen is second in the list, so looking at the first state alone would miss it.
  set_state({atom("_NET_WM_STATE_ABOVE"), atom("_NET_WM_STATE_FULLSCREEN")});
  EXPECT_EQ(platform::user_notification_state(), 3);

  set_state({atom("_NET_WM_STATE_MAXIMIZED_VERT"), atom("_NET_WM_STATE_MAXIMIZED_HORZ")});
  EXPECT_EQ(platform::user_notification_state(), 5) << "maximised is not full screen";

  // Window 0 is X's None: the property exists but names no window.
  set_active(0);
  EXPECT_EQ(platform::user_notification_state(), 5);
}

TEST_F(NotificationStateTest, AnActiveWindowThatIsGoneIsAFailedQueryNotACrash) {
  // After the destroy the id names nothing, so asking for its properties brings a BadWindow error.
  // Xlib's default handler would end the process on it; the query must come back without a value
  // instead.
  Window gone = XCreateSimpleWindow(display_, root_, 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(display_, gone);
  set_active(gone);
  EXPECT_FALSE(platform::user_notification_state());

  // The connection stays usable.
  set_active(window_);
  set_state({atom("_NET_WM_STATE_FULLSCREEN")});
  EXPECT_EQ(platform::user_notification_state(), 3);
}

TEST_F(NotificationStateTest, TheTestSourceAnswersInsteadWhileSet) {
  platform::set_user_notification_state_for_testing([] { return platform::Result<int>(2); });
  EXPECT_EQ(platform::user_notification_state(), 2);
  // An empty function takes the test source out. It must not stay set, or later tests in the same
  // process would get 2 instead of the display's state.
  platform::set_user_notification_state_for_testing({});
  EXPECT_EQ(platform::user_notification_state(), 5);
}

}  // namespace
