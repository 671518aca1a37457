/*
 * Runs app_lib::setup_app against a fake application that records its calls as text, so a test can
 * compare the order of window, menu, tray and event steps with an expected list. The thread
 * starter is a parameter of setup_app, and the tests pass one that stores or drops the body, so no
 * reminder loop runs. State files live in the fixture's private home, and expected due times are
 * kNow plus an interval in seconds. Tests that loop over cases build a new FakeApp for each row,
 * because a managed value stays with its first registration.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "app_fixture.h"
#include "platform/files.h"
#include "platform/process.h"
#include "setup.h"
#include "state_file.h"

namespace {

using app_lib::Data;
using fakes::kNow;

class SetupTest : public fakes::AppFixture {
 protected:
  // The override outlives the test object, so it is cleared here; otherwise the "--background" of
  // one test could reach the next.
  ~SetupTest() override { platform::set_command_line_args_for_testing(std::nullopt); }

  // The reminder thread is only recorded: its body runs for ever.
  platform::Status setup() {
    // Recording "spawn" in the same list as the fake's own calls shows where the thread start
    // falls among them. The empty Status reports success.
    return app_lib::setup_app(app, [this](std::function<void()> body) {
      app.record("spawn");
      reminder_body = std::move(body);
      return platform::Status{};
    });
  }

  // Filled when setup hands over the thread body, so a non-empty function afterwards proves that
  // the spawn step was reached.
  std::function<void()> reminder_body;
};

TEST_F(SetupTest, FirstStartBuildsEverythingInOrderAndWritesNothing) {
  platform::set_command_line_args_for_testing(std::vector<std::string>{"Hydrel", "--welcome"});
  ASSERT_TRUE(setup());

  // The whole list is compared, so an extra, missing or swapped call fails. The window's handler
  // is attached before it is shown, and menu_from_items(5) counts the separator along with the
  // four items.
  EXPECT_EQ(app.calls(), (std::vector<std::string>{
                             "window_build_from_config(main)",
                             "window_build_from_config(reminder)",
                             "menu_item_new(drink,Log a glass,enabled)",
                             "menu_item_new(open,Open Hydrel,enabled)",
                             "menu_item_new(pause,Pause for 1 hour,enabled)",
                             "menu_separator_new()",
                             "menu_item_new(quit,Quit Hydrel,enabled)",
                             "menu_from_items(5)",
                             "tray_build(hydrel)",
                             "main.on_event()",
                             "main.show()",
                             "spawn",
                             "tray hydrel.set_tooltip(Hydrel \u00b7 0/8)",
                             "item drink.set_text(Log a glass)",
                             "item open.set_text(Open Hydrel)",
                             "item quit.set_text(Quit Hydrel)",
                             "item pause.set_text(Pause for 1 hour)",
                             "emit_to_all(hydrel://state)",
                         }));
  app_lib::AppState& s = state();
  EXPECT_EQ(s.path, home.state_file());
  Data expected;
  // The default interval is 45 minutes, and 45 * 60 = 2700 seconds.
  expected.nextDue = kNow + 2700;
  EXPECT_EQ(data(), expected);
  EXPECT_EQ(*s.lastDay.lock(), fakes::day_key(0));
  EXPECT_EQ(*s.pending.lock(), std::nullopt);
  // The pause item sits in AppState behind its own lock, while the other three are looked up as a
  // managed TrayItems value.
  EXPECT_EQ(*s.pauseItem.lock(), app.item("pause"));
  auto items = app.try_state<app_lib::TrayItems>();
  ASSERT_TRUE(items);
  EXPECT_EQ(items->drink, app.item("drink"));
  EXPECT_EQ(items->open, app.item("open"));
  EXPECT_EQ(items->quit, app.item("quit"));
  EXPECT_TRUE(reminder_body);
  // Looking for the folder also catches a start that creates the directory without writing a
  // record.
  EXPECT_FALSE(std::filesystem::exists(home.state_file().parent_path()));

  // The main window's close request hides it.
  EXPECT_TRUE(app.window("main")->deliver(shell::WindowEventKind::CloseRequested));
  EXPECT_EQ(app.calls().back(), "main.hide()");
}

TEST_F(SetupTest, AZeroNextDueIsFilledFromTheBoundedInterval) {
  struct Case {
    std::int64_t interval;
    std::int64_t next_due;
    std::int64_t expected;
  };
  // The interval is held between 10 and 240 minutes before it is added: 5, 0 and -3 become 10 (600
  // s), 500 becomes 240 (14400 s). A due time other than 0 is kept as it is.
  const Case cases[] = {
      {5, 0, kNow + 600}, {500, 0, kNow + 14400}, {0, 0, kNow + 600}, {-3, 0, kNow + 600},
      {45, kNow - 100, kNow - 100},  // a time in the past stays for the first pass
  };
  for (const Case& c : cases) {
    fakes::FakeApp fresh;
    Data file;
    file.settings.intervalMin = c.interval;
    file.nextDue = c.next_due;
    app_lib::save_state(home.state_file(), file);
    // Taken after the save and compared after the setup: the filled-in due time reaches memory but
    // not the disk.
    const std::string before = *platform::read_file_bytes(home.state_file());
    ASSERT_TRUE(app_lib::setup_app(fresh, [](auto) { return platform::Status{}; }));
    EXPECT_EQ(app_lib::app_state(fresh).data.lock()->nextDue, c.expected) << c.interval;
    EXPECT_EQ(*platform::read_file_bytes(home.state_file()), before);
  }
}

TEST_F(SetupTest, AFileThatIsNotJsonGivesTheDefaultsAndStaysUntouched) {
  // An ofstream does not create missing folders.
  std::filesystem::create_directories(home.state_file().parent_path());
  std::ofstream(home.state_file()) << "{ not json";
  ASSERT_TRUE(setup());
  Data expected;
  expected.nextDue = kNow + 2700;
  EXPECT_EQ(data(), expected);
  EXPECT_EQ(*platform::read_file_bytes(home.state_file()), "{ not json");
}

// Saves killed midway leave their temporary files; the next start clears those of processes
// that have ended, and nothing else.
TEST_F(SetupTest, TheStartRemovesTemporaryFilesOfEndedSaves) {
  // A child that exits at once and is reaped leaves an id that belonged to a real process and no
  // longer runs. Without the waitpid it would remain a zombie, whose id still exists.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::filesystem::path folder = home.state_file().parent_path();
  std::filesystem::create_directories(folder);
  const auto temporary = [&](pid_t pid) {
    return folder / (".hydrel.json." + std::to_string(pid) + "-3-123456.tmp");
  };
  // The test's own id counts as stale although its process is alive: at the start it has saved
  // nothing yet, so such a name stems from an earlier process with the same number.
  const std::vector<std::filesystem::path> stale = {temporary(ended), temporary(::getpid())};
  // The last three do not fit the name pattern: no leading dot, an x in place of the process id,
  // and another record's name.
  const std::vector<std::filesystem::path> kept = {temporary(::getppid()),  // a writer that still runs
                                                   folder / "hydrel.json.tmp", folder / ".hydrel.json.x-1-2.tmp",
                                                   folder / ".other.json.1-2-3.tmp"};
  for (const auto& file : stale) std::ofstream(file) << "{ half";
  for (const auto& file : kept) std::ofstream(file) << "kept";
  ASSERT_TRUE(setup());
  for (const auto& file : stale) EXPECT_FALSE(std::filesystem::exists(file)) << file;
  for (const auto& file : kept) EXPECT_TRUE(std::filesystem::exists(file)) << file;
}

TEST_F(SetupTest, ABackgroundStartShowsNoWindow) {
  platform::set_command_line_args_for_testing(std::vector<std::string>{"Hydrel", "--background"});
  ASSERT_TRUE(setup());
  auto calls = app.calls();
  // Just the showing drops out; the handler, the tray and the reminder are set up as in a normal
  // start.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "main.show()"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "main.on_event()"), 1);
  EXPECT_TRUE(app.find_tray("hydrel"));
  EXPECT_TRUE(reminder_body);
}

TEST_F(SetupTest, WithoutAMainWindowTheSetupGoesOn) {
  // The first configured window is main, so this leaves the reminder window in place.
  app.context_.windows.erase(app.context_.windows.begin());
  ASSERT_TRUE(setup());
  auto calls = app.calls();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](auto& c) { return c.starts_with("main."); }), 0);
  EXPECT_EQ(calls.back(), "emit_to_all(hydrel://state)");
}

TEST_F(SetupTest, AFailingStepEndsTheSetupWithItsError) {
  struct Case {
    std::string failing;
    std::string error;
    std::string last_call;
  };
  // Rows follow the build order. The failing call is itself the last one recorded, so a step that
  // runs after a failure would show up here.
  const Case cases[] = {
      {"main", "cannot create window main", "window_build_from_config(main)"},
      {"reminder", "cannot create window reminder", "window_build_from_config(reminder)"},
      {"drink", "cannot create item drink", "menu_item_new(drink,Log a glass,enabled)"},
      {"pause", "cannot create item pause", "menu_item_new(pause,Pause for 1 hour,enabled)"},
      {"", "cannot create separator", "menu_separator_new()"},
      {"quit", "cannot create item quit", "menu_item_new(quit,Quit Hydrel,enabled)"},
      {"menu", "cannot create menu", "menu_from_items(5)"},
      {"tray", "cannot create tray icon", "tray_build(hydrel)"},
  };
  for (const Case& c : cases) {
    fakes::FakeApp fresh;
    fresh.failing_builds = {c.failing};
    bool spawned = false;
    platform::Status status = app_lib::setup_app(fresh, [&](auto) {
      spawned = true;
      return platform::Status{};
    });
    ASSERT_FALSE(status) << c.failing;
    EXPECT_EQ(status.error(), c.error);
    EXPECT_EQ(fresh.calls().back(), c.last_call);
    EXPECT_FALSE(spawned);
    EXPECT_TRUE(fresh.emits().empty());
  }
}

TEST_F(SetupTest, AnUnresolvableDataFolderIsUnknownPath) {
  // Both have to go: XDG_DATA_HOME names the data folder directly, and HOME is the base of its
  // default.
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  platform::Status status = setup();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "unknown path");
  // The path is resolved before a window is built or the state registered, so this failure leaves
  // neither behind.
  EXPECT_TRUE(app.calls().empty());
  EXPECT_FALSE(app_lib::find_app_state(app));
}

using SetupDeathTest = SetupTest;

TEST_F(SetupDeathTest, FatalStops) {
  // Each death statement runs in a child process, so the parent's app is unchanged for the next
  // one. The anchors hold the message on stderr to this exact text.
  EXPECT_DEATH(app_lib::app_state(app), "^state\\(\\) called before manage\\(\\) for app_lib::AppState\n$");
  // A thread that cannot start ends the process, unlike the failed builds above, which come back
  // as an error.
  EXPECT_DEATH(
      {
        (void)app_lib::setup_app(app, [](auto) { return platform::fail("Resource temporarily unavailable"); });
      },
      "^failed to spawn thread: Resource temporarily unavailable\n$");
  // This changes the parent's app for good, so it has to stay after the other death checks.
  app.context_.default_window_icon.reset();
  EXPECT_DEATH((void)setup(), "default window icon");
}

TEST(ManagedValues, FindAppStateAndTheFirstRegistrationWins) {
  fakes::FakeApp app;
  EXPECT_EQ(app_lib::find_app_state(app), nullptr);
  auto first = std::make_shared<app_lib::AppState>("a", Data{}, "2025-01-01");
  app.manage_state(first);
  // The second registration is ignored, so references already handed out keep pointing at the
  // state in use.
  app.manage_state(std::make_shared<app_lib::AppState>("b", Data{}, "2025-01-02"));
  EXPECT_EQ(app_lib::find_app_state(app), first);
  EXPECT_EQ(&app_lib::app_state(app), first.get());
}

}  // namespace
