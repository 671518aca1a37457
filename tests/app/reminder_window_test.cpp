/*
 * Checks how show_reminder picks a monitor, places the window at the top centre of that monitor's
 * work area, raises and shows it, and then sends the event to that window alone. The kind is also
 * kept in the state as pending, even when there is no window. Control falls from the pointer's
 * monitor to the primary one and then to the window's own; if none is found, the window is shown
 * where it is. Most tests read the order of calls recorded by the fake app.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app_fixture.h"
#include "reminder_window.h"

namespace {

using shell::Monitor;

Monitor monitor(std::string name, shell::Rect full, shell::Rect work, double scale = 1.0) {
  return Monitor{std::move(name), full, work, scale};
}

// Side by side: a 1920-wide primary, and a second one with its taskbar at the top.
const Monitor kLeft = monitor("left", {0, 0, 1920, 1080}, {0, 0, 1920, 1040});
// The work area starts 48 pixels down. A 400-pixel window is centred at 1920 + (2560 - 400) / 2 =
// 3000, which gives the "3000,48" below; the left monitor gives 760,0.
const Monitor kRight = monitor("right", {1920, 0, 2560, 1440}, {1920, 48, 2560, 1392});

class ReminderWindowTest : public fakes::AppFixture {
 protected:
  void SetUp() override {
    build_windows();
    manage();
    app.monitors = std::vector<Monitor>{kLeft, kRight};
    app.primary = std::optional<Monitor>(kLeft);
  }

  // The lock lasts only for this statement, so it is free again before show_reminder reads the
  // mode.
  void set_monitor_mode(const std::string& mode) { state().data.lock()->settings.monitorMode = mode; }

  // Leaves out the queries for monitors and pointer, so the expected lists hold only what is done
  // to the window and what is sent.
  std::vector<std::string> window_calls() const {
    std::vector<std::string> result;
    for (const auto& call : app.calls())
      if (call.starts_with("reminder.") || call.starts_with("emit_")) result.push_back(call);
    return result;
  }
  bool asked(const std::string& query) const {
    auto calls = app.calls();
    return std::find(calls.begin(), calls.end(), query) != calls.end();
  }
};

TEST_F(ReminderWindowTest, PlacesRaisesShowsAndNotifiesOnlyTheReminderWindow) {
  app_lib::show_reminder(app, "remind");
  EXPECT_EQ(window_calls(), (std::vector<std::string>{"reminder.set_position(760,0)",
                                                      "reminder.set_always_on_top(true)", "reminder.show()",
                                                      "emit_to_window(reminder,hydrel://remind,null)"}));
  EXPECT_EQ(*state().pending.lock(), "remind");
  // The default mode takes the primary monitor, so the pointer must not even be asked for.
  EXPECT_FALSE(asked("cursor_point()"));

  // Again while visible, with the other kind: replaced, placed and sent again.
  app.clear_calls();
  app_lib::show_reminder(app, "logged");
  EXPECT_EQ(window_calls().back(), "emit_to_window(reminder,hydrel://logged,null)");
  EXPECT_EQ(window_calls().size(), 4u);
  EXPECT_EQ(*state().pending.lock(), "logged");
}

TEST_F(ReminderWindowTest, ChoosesTheMonitorByMode) {
  struct Case {
    const char* name;
    std::string mode;
    platform::Result<std::pair<double, double>> cursor;
    std::string position;  // empty: not moved
    std::function<void(fakes::FakeApp&)> also = nullptr;
  };
  const auto no_monitors = [](fakes::FakeApp& a) { a.monitors = platform::fail("no list"); };
  const auto no_primary = [](fakes::FakeApp& a) { a.primary = platform::fail("no primary"); };
  // Two failures are needed to get here: an empty primary alone would still leave the window's own
  // monitor.
  const auto none_at_all = [](fakes::FakeApp& a) {
    a.primary = std::optional<Monitor>{};
    a.window("reminder")->monitor = platform::fail("no monitor");
  };
  // A monitor includes its left edge but not its right one, so x = 1920 is on the second monitor
  // while 1919.9 is cut to 1919 and stays on the first. A pointer that is missing, not a number or
  // outside both monitors leads to the primary one.
  const Case cases[] = {
      {"pointer on the second monitor", "cursor", std::pair{2500.0, 700.0}, "3000,48"},
      {"pointer on the first monitor", "cursor", std::pair{10.0, 10.0}, "760,0"},
      {"the right edge belongs to the next monitor", "cursor", std::pair{1920.0, 0.0}, "3000,48"},
      {"fractions drop toward zero", "cursor", std::pair{1919.9, 0.0}, "760,0"},
      {"pointer off every monitor", "cursor", std::pair{-50.0, 10.0}, "760,0"},
      {"pointer not a number", "cursor", std::pair{std::nan(""), std::nan("")}, "760,0"},
      {"pointer far beyond the range", "cursor", std::pair{1e300, -1e300}, "760,0"},
      {"pointer query fails", "cursor", platform::fail("no pointer"), "760,0"},
      {"monitor list fails", "cursor", std::pair{2500.0, 700.0}, "760,0", no_monitors},
      {"Cursor is not cursor", "Cursor", std::pair{2500.0, 700.0}, "760,0"},
      {"primary", "primary", std::pair{2500.0, 700.0}, "760,0"},
      {"primary fails: the window's monitor", "primary", std::pair{0.0, 0.0}, "3000,48", no_primary},
      {"no monitor at all: not moved", "primary", std::pair{0.0, 0.0}, "", none_at_all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new app for each case, because the cases break monitors and windows and those failures
    // must not carry over.
    fakes::FakeApp fresh;
    fresh.monitors = std::vector<Monitor>{kLeft, kRight};
    fresh.primary = std::optional<Monitor>(kLeft);
    fresh.cursor = c.cursor;
    ASSERT_TRUE(fresh.window_build_from_config(fresh.context().windows[1]));
    // The window's own monitor is the right one, so the last fallback gives a position different
    // from the primary monitor's.
    fresh.window("reminder")->monitor = std::optional<Monitor>(kRight);
    // The new app shares the fixture's state, which is why set_monitor_mode, which writes to the
    // fixture, also takes effect for it.
    fresh.manage_state(app_lib::find_app_state(app));
    if (c.also) c.also(fresh);
    set_monitor_mode(c.mode);

    app_lib::show_reminder(fresh, "remind");

    auto calls = fresh.calls();
    auto moved = std::find_if(calls.begin(), calls.end(), [](auto& s) { return s.starts_with("reminder.set_position"); });
    // The prefix "reminder.set_position(" has 22 characters, and one more is the closing bracket;
    // what remains is "x,y". No such call gives the empty text.
    EXPECT_EQ(moved == calls.end() ? "" : moved->substr(22, moved->size() - 23), c.position);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "cursor_point()"), c.mode == "cursor" ? 1 : 0);
    EXPECT_EQ(calls.back(), "emit_to_window(reminder,hydrel://remind,null)");
  }
}

TEST_F(ReminderWindowTest, PositionArithmetic) {
  struct Case {
    const char* name;
    shell::Rect work;
    double scale;
    std::int32_t x, y;
  };
  // The width is 400 times the scale, cut to a whole number, and x is the left edge plus half of
  // what remains. Division goes toward zero: (1001 - 400) / 2 is 300, so x is 400, and (301 - 400)
  // / 2 is -49, not -50. An enormous scale stops at the largest 32-bit width instead of wrapping,
  // and y is the top of the work area.
  const Case cases[] = {
      {"scale 1", {0, 0, 1920, 1040}, 1.0, 760, 0},
      {"scale 1.5 is 600 wide", {0, 0, 1920, 1040}, 1.5, 660, 0},
      {"odd difference rounds toward zero", {100, 0, 1001, 700}, 1.0, 400, 0},
      {"narrower than the window", {0, 0, 300, 700}, 1.0, -50, 0},
      {"narrower, odd: toward zero, not down", {0, 0, 301, 700}, 1.0, -49, 0},
      {"taskbar at the top", {-1280, 40, 1280, 984}, 1.0, -840, 40},
      {"scale 1.25 truncates 500", {0, 0, 1000, 700}, 1.2501, 250, 0},
      {"huge scale saturates the width", {0, 0, 1000, 700}, 1e12, 1000 / 2 - std::numeric_limits<std::int32_t>::max() / 2, 0},
      {"not-a-number scale is width 0", {10, 5, 1000, 700}, std::nan(""), 510, 5},
  };
  for (const Case& c : cases) {
    // The full rectangle is left empty, since only the work area and the scale may decide the
    // position.
    const shell::PhysicalPoint p = app_lib::reminder_position(Monitor{"m", {}, c.work, c.scale});
    EXPECT_EQ(p.x, c.x) << c.name;
    EXPECT_EQ(p.y, c.y) << c.name;
  }
}

TEST_F(ReminderWindowTest, FailuresOfTheWindowAreIgnored) {
  // Each step is tried whatever happened to the one before, and the page still gets its event at
  // the end.
  app.window("reminder")->failing_ops = {"set_position", "set_always_on_top", "show"};
  app_lib::show_reminder(app, "remind");
  EXPECT_EQ(window_calls(), (std::vector<std::string>{"reminder.set_position(760,0) failed",
                                                      "reminder.set_always_on_top(true) failed",
                                                      "reminder.show() failed",
                                                      "emit_to_window(reminder,hydrel://remind,null)"}));
}

TEST_F(ReminderWindowTest, AClosedWindowOnlyChangesThePendingKind) {
  app.remove_window("reminder");
  // In this mode a pointer query would be recorded, so the empty list of calls proves that the
  // missing window is noticed before anything is asked.
  set_monitor_mode("cursor");
  app_lib::show_reminder(app, "logged");
  EXPECT_EQ(*state().pending.lock(), "logged");
  EXPECT_TRUE(app.calls().empty());
}

}  // namespace
