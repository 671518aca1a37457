// The reminder thread beside the event-loop thread, both for real: the reminder thread's passes
// wait for monitor, pointer and tray work on the loop while thousands of commands run there.
// A lock held across one of those waits deadlocks this test; a data race shows under TSan.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <iostream>
#include <stop_token>
#include <thread>

#include "app_fixture.h"
#include "platform/notification_state.h"
#include "platform/sleep.h"
#include "scheduler.h"
#include "setup.h"

namespace {

using nlohmann::json;

class ConcurrencyTest : public fakes::AppFixture {
 protected:
  ConcurrencyTest() : AppFixture(fakes::FakeApp::Mode::LoopThread) {}
  ~ConcurrencyTest() override { platform::set_sleep_for_testing({}); }
};

TEST_F(ConcurrencyTest, ReminderThreadBesideThousandsOfCommands) {
  constexpr int kCommands = 3000;
  constexpr int kMinPasses = 300;

  // Always active, on the monitor under the pointer: every shown reminder asks the loop.
  app_lib::Data file;
  file.settings.startHour = 0;
  file.settings.endHour = 24;
  file.settings.monitorMode = "cursor";
  file.settings.stopWhenGoalReached = true;
  app_lib::save_state(home.state_file(), file);
  const shell::Monitor screen{"screen", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0};
  app.monitors = std::vector<shell::Monitor>{screen};
  app.primary = std::optional<shell::Monitor>(screen);
  app.cursor = std::pair{100.0, 100.0};

  // Hooks go in before any thread reads them. Each sleep moves the clock 10 minutes on, so
  // most passes find a reminder due and the date changes every 144 passes.
  std::atomic<int> sleeps{0};
  platform::set_sleep_for_testing([&](std::chrono::nanoseconds) {
    clock.advance(600);
    sleeps.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  });
  std::atomic<int> queries{0};
  platform::set_user_notification_state_for_testing([&]() -> platform::Result<int> {
    return queries.fetch_add(1) % 4 == 0 ? 2 : 5;  // busy now and then
  });

  platform::Status status;
  app.run_on_loop_and_wait([&] { status = app_lib::setup_app(app, [](auto) { return platform::Status{}; }); });
  ASSERT_TRUE(status) << status.error();

  std::jthread reminder([this](std::stop_token stop) { app_lib::reminder_loop(app, stop); });

  const std::pair<const char*, json> commands[] = {
      {"drink", json::object()},
      {"get_snapshot", json::object()},
      {"undo", json::object()},
      {"snooze", {{"minutes", 1}}},
      {"reminder_pending", json::object()},
      {"preview_reminder", json::object()},
      {"hide_reminder", json::object()},
      {"pause", {{"minutes", 1}}},
      {"pause", {{"minutes", 0}}},
      {"update_settings",
       {{"settings", {{"startHour", 0}, {"endHour", 24}, {"monitorMode", "cursor"}, {"stopWhenGoalReached", true}}}}},
      {"show_main", json::object()},
  };
  auto work = std::async(std::launch::async, [&] {
    int answered = 0;
    for (int i = 0; i < kCommands; ++i) {
      const auto& [name, args] = commands[i % std::size(commands)];
      auto result = dispatch(name, args);
      answered += result.handled && result.reply->answers() == 1 ? 1 : 0;
      if (i % 50 == 0) app.choose_menu(i % 100 == 0 ? "drink" : "pause");
    }
    while (sleeps.load() < kMinPasses) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return answered;
  });
  if (work.wait_for(std::chrono::seconds(240)) != std::future_status::ready) {
    std::cerr << "deadlock: " << sleeps.load() << " passes, the loop or the reminder thread is stuck\n";
    std::abort();
  }
  EXPECT_EQ(work.get(), kCommands);
  reminder.request_stop();
  reminder.join();

  // Every call of the shell ran on the loop thread, the reminder thread's included.
  EXPECT_EQ(app.calls_off_loop(), std::vector<std::string>{});
  const auto calls = app.calls();
  const auto count = [&](const std::string& call) { return std::count(calls.begin(), calls.end(), call); };
  EXPECT_GT(count("cursor_point()"), 0);
  EXPECT_GT(app.emits_of("hydrel://remind").size(), 0u);
  EXPECT_GT(app.emits_of("hydrel://state").size(), static_cast<std::size_t>(kCommands / 2));
  // Nothing lost: the last save holds exactly what memory holds.
  EXPECT_EQ(saved(), data());
  std::cout << sleeps.load() << " reminder passes beside " << kCommands << " commands, "
            << app.emits_of("hydrel://remind").size() << " reminders shown\n";
}

}  // namespace
