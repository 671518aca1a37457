#pragma once
// The common ground of the application's tests: a private home, a controlled clock, the shell
// fake and a managed AppState whose file lives in the private home.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app_state.h"
#include "fake_app.h"
#include "state_file.h"
#include "test_env.h"

namespace fakes {

// 2025-03-05 10:00 in UTC+1 (a Wednesday).
inline constexpr std::int32_t kOffset = 3600;
inline const std::int64_t kNow = unix_at(2025, 3, 5, 10, 0, kOffset);

class AppFixture : public ::testing::Test {
 protected:
  explicit AppFixture(FakeApp::Mode mode = FakeApp::Mode::Direct) : clock(kNow, kOffset), app(mode) {
    set_notification_state(5);
  }
  ~AppFixture() override;

  // Manages an AppState holding `data` with today's key as the last day.
  app_lib::AppState& manage(app_lib::Data data = {});
  app_lib::AppState& state() { return app_lib::app_state(app); }
  app_lib::Data data() { return *state().data.lock(); }
  void set_data(const app_lib::Data& data) { *state().data.lock() = data; }
  // The record on disk, or none when nothing was saved.
  std::optional<app_lib::Data> saved() const;
  // Builds the windows main and reminder of the context, as the setup would.
  void build_windows();

  // Runs a command as the shell would and returns its reply (handled is false for unknown names).
  struct Dispatched {
    bool handled;
    std::shared_ptr<FakeReply> reply;
  };
  Dispatched dispatch(const std::string& name, nlohmann::json args = nlohmann::json::object());

  // The notification state that the busy check sees (default 5, accepts notifications).
  void set_notification_state(platform::Result<int> state);

  PrivateHome home;
  TestClock clock;
  FakeApp app;
};

// Days before today's key, "%Y-%m-%d".
std::string day_key(int days_before_today);

}  // namespace fakes
