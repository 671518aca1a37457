/*
 * Drives the tray icon and its menu through a fake app and checks the effects on windows, saved
 * data and emitted events. The fixture builds the windows, the menu and the icon, then empties the
 * call log, so each test sees just what its own action caused. Clicks, menu choices and window
 * events are injected through the fake, and the recorded calls are compared in order. The close
 * request of the main window and the start of a second instance are covered too, as they hide or
 * show the same window.
 */
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "main_window.h"
#include "second_instance.h"
#include "tray_icon.h"
#include "tray_menu.h"

namespace {

using app_lib::Data;
using fakes::day_key;
using fakes::kNow;
using shell::ButtonState;
using shell::MouseButton;
using shell::TrayEventKind;

// Each test gets its own app, with the tray already in place.
class TrayTest : public fakes::AppFixture {
 protected:
  // The order follows the data: the entries must exist before the menu is built from them, and the
  // icon takes the finished menu. The pause entry goes into the shared state separately from the
  // other three, where a later change of its label can reach it. Clearing comes last, so setup
  // calls do not count in the tests.
  void SetUp() override {
    build_windows();
    manage();
    auto entries = *app_lib::create_tray_entries(app);
    ASSERT_TRUE(app_lib::create_tray_icon(app, *app_lib::build_tray_menu(app, entries)));
    app_lib::manage_tray_items(app, entries.drink, entries.open, entries.quit);
    *state().pauseItem.lock() = entries.pause;
    app.clear_calls();
  }
  // Shared by every path that brings the window up: tray click, menu entry and second start. The
  // order is part of the expectation.
  const std::vector<std::string> kShowMain = {"main.unminimize()", "main.show()", "main.set_focus()"};
};

TEST_F(TrayTest, TheIconAsCreated) {
  const shell::TrayBuilder& tray = app.tray_builder();
  EXPECT_EQ(tray.id, "hydrel");
  ASSERT_TRUE(tray.icon);
  EXPECT_EQ(tray.icon->rgba, app.context().default_window_icon->rgba);
  EXPECT_EQ(tray.tooltip, "Hydrel");
  EXPECT_FALSE(tray.menu_on_left_click);
  ASSERT_TRUE(tray.menu);
  std::vector<std::string> ids;
  // A separator has neither id nor text, so it appears as a bare ":" in the expected list.
  for (const auto& item : tray.menu->items) ids.push_back(item->id() + ":" + item->text());
  EXPECT_EQ(ids, (std::vector<std::string>{"drink:Log a glass", "open:Open Hydrel", "pause:Pause for 1 hour", ":",
                                           "quit:Quit Hydrel"}));
  for (const char* id : {"drink", "open", "pause", "quit"}) EXPECT_TRUE(app.item(id)->enabled()) << id;
}

// One physical click can report both a press and a release. Reacting to the release alone shows
// the window once per click.
TEST_F(TrayTest, OnlyTheReleaseOfTheLeftButtonShowsTheMainWindow) {
  struct Case {
    TrayEventKind kind;
    MouseButton button;
    ButtonState state;
    bool shows;
  };
  const Case cases[] = {
      {TrayEventKind::Click, MouseButton::Left, ButtonState::Up, true},
      {TrayEventKind::Click, MouseButton::Left, ButtonState::Down, false},
      {TrayEventKind::Click, MouseButton::Right, ButtonState::Up, false},
      {TrayEventKind::Click, MouseButton::Middle, ButtonState::Up, false},
      {TrayEventKind::DoubleClick, MouseButton::Left, ButtonState::Up, false},
      {TrayEventKind::Enter, MouseButton::Left, ButtonState::Up, false},
      {TrayEventKind::Move, MouseButton::Left, ButtonState::Up, false},
      {TrayEventKind::Leave, MouseButton::Left, ButtonState::Up, false},
  };
  for (const Case& c : cases) {
    app.clear_calls();
    app.click_tray({c.kind, c.button, c.state, 10, 10});
    EXPECT_EQ(app.calls(), c.shows ? kShowMain : std::vector<std::string>{}) << static_cast<int>(c.kind);
  }
}

TEST_F(TrayTest, MenuOpenQuitAndUnknownIds) {
  app.choose_menu("open");
  EXPECT_EQ(app.calls(), kShowMain);
  app.clear_calls();
  // Ids must match exactly: neither a capital letter nor a trailing space is forgiven, and an
  // unknown id does nothing.
  for (const char* id : {"Open", "", "separator", "drink "}) app.choose_menu(id);
  EXPECT_TRUE(app.calls().empty());
  app.choose_menu("quit");
  EXPECT_EQ(app.calls(), std::vector<std::string>{"app_exit(0)"});
  EXPECT_FALSE(saved());
}

// The saved copy must equal the data in memory, so the write has to come after both the history
// and nextDue change. The state event precedes the logged event, which is addressed to the
// reminder window.
TEST_F(TrayTest, DrinkLogsSavesRefreshesThenShowsTheLoggedReminder) {
  app.choose_menu("drink");
  EXPECT_EQ(data().history.at(day_key(0)), 1u);
  EXPECT_EQ(data().nextDue, kNow + 2700);
  EXPECT_EQ(saved(), data());
  EXPECT_EQ(app.tray()->tooltip(), "Hydrel \u00b7 1/8");
  EXPECT_EQ(*state().pending.lock(), "logged");
  const auto events = app.emits();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, "hydrel://state");
  EXPECT_EQ(events[1].event, "hydrel://logged");
  EXPECT_EQ(events[1].label, "reminder");
}

// The choice depends on whether pausedUntil lies after now. With 0 or exactly kNow the app counts
// as running, so both times become kNow + 3600; with kNow + 10 it resumes and pausedUntil becomes
// 0. The label names what the next click will do.
TEST_F(TrayTest, PauseTogglesByTheSnapshot) {
  struct Case {
    std::int64_t paused_until;
    std::int64_t expect_paused_until;
    std::int64_t expect_next_due;
    const char* label;
  };
  const Case cases[] = {
      {0, kNow + 3600, kNow + 3600, "Resume"},
      {kNow + 10, 0, kNow + 42, "Pause for 1 hour"},  // paused: resumes, nextDue stays
      {kNow, kNow + 3600, kNow + 3600, "Resume"},      // ending now counts as not paused
  };
  for (const Case& c : cases) {
    // Fresh data for each case, so the result of one toggle does not feed the next.
    Data start;
    start.nextDue = kNow + 42;
    start.pausedUntil = c.paused_until;
    set_data(start);
    app.choose_menu("pause");
    EXPECT_EQ(data().pausedUntil, c.expect_paused_until);
    EXPECT_EQ(data().nextDue, c.expect_next_due);
    EXPECT_EQ(saved(), data());
    EXPECT_EQ(app.item("pause")->text(), c.label);
  }
}

TEST_F(TrayTest, MainWindowCloseRequestOnlyHides) {
  auto main = app.window("main");
  main->on_event([main](const shell::WindowEvent& e) { app_lib::on_main_window_event(*main, e); });
  app.clear_calls();
  // deliver returns true when the handler stopped the close; the other event kinds below must
  // return false and cause no calls.
  EXPECT_TRUE(main->deliver(shell::WindowEventKind::CloseRequested));
  EXPECT_EQ(app.calls(), (std::vector<std::string>{"main.prevent_close()", "main.hide()"}));
  app.clear_calls();
  for (auto kind : {shell::WindowEventKind::Moved, shell::WindowEventKind::Resized, shell::WindowEventKind::Focused,
                    shell::WindowEventKind::ScaleFactorChanged, shell::WindowEventKind::ThemeChanged,
                    shell::WindowEventKind::FileDrop, shell::WindowEventKind::Destroyed}) {
    EXPECT_FALSE(main->deliver(kind));
  }
  EXPECT_TRUE(app.calls().empty());
  main->on_event(nullptr);  // the handler holds the window
}

// A failed step must not stop the later ones, so focus is still requested after two failures. The
// second half expects no calls at all, first for a window without its own webview and then for one
// that is gone.
TEST_F(TrayTest, ShowMainWindowGoesOnPastFailuresAndNeedsItsOwnWebView) {
  app.window("main")->failing_ops = {"unminimize", "show"};
  app_lib::show_main_window(app);
  EXPECT_EQ(app.calls(), (std::vector<std::string>{"main.unminimize() failed", "main.show() failed",
                                                   "main.set_focus()"}));
  app.clear_calls();
  app.window("main")->own_webview = false;
  EXPECT_EQ(app_lib::get_main_window(app), nullptr);
  app_lib::show_main_window(app);
  app.remove_window("main");
  app_lib::show_main_window(app);
  EXPECT_TRUE(app.calls().empty());
}

// The main window appears even with --background among the arguments.
TEST_F(TrayTest, ASecondStartShowsTheMainWindowWhateverItsArguments) {
  app_lib::on_second_instance(app, {"Hydrel", "--background"}, "/somewhere");
  EXPECT_EQ(app.calls(), kShowMain);
}

}  // namespace
