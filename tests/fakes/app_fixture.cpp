/*
 * Sets up the state an application test runs against and tears down its process-wide part. A test
 * calls manage first, since state, data and set_data work on the AppState registered there.
 * Commands then go through dispatch, and saved reads back what reached the disk.
 */
#include "app_fixture.h"

#include "commands.h"
#include "platform/clock.h"
#include "platform/notification_state.h"

namespace fakes {

AppFixture::~AppFixture() { platform::set_user_notification_state_for_testing({}); }

app_lib::AppState& AppFixture::manage(app_lib::Data data) {
  // The last day equals today's key, so the state starts without a day change pending.
  app.manage_state(std::make_shared<app_lib::AppState>(home.state_file(), std::move(data), app_lib::today_key()));
  return state();
}

std::optional<app_lib::Data> AppFixture::saved() const {
  if (!std::filesystem::exists(home.state_file())) return std::nullopt;
  return app_lib::load_state(home.state_file());
}

void AppFixture::build_windows() {
  for (const auto& config : app.context().windows) (void)app.window_build_from_config(config);
  app.clear_calls();
}

AppFixture::Dispatched AppFixture::dispatch(const std::string& name, nlohmann::json args) {
  auto reply = std::make_shared<FakeReply>(app);
  bool handled = false;
  app.run_on_loop_and_wait(
      [&] { handled = app_lib::dispatch_command(app, shell::CommandCall{name, std::move(args), "main"}, reply); });
  return {handled, reply};
}

void AppFixture::set_notification_state(platform::Result<int> state) {
  platform::set_user_notification_state_for_testing([state] { return state; });
}

std::string day_key(int days_before_today) {
  const platform::Date today = platform::local_date(platform::local_now());
  // With today at 2025-03-05, 5 gives "2025-02-28".
  return platform::format_date(platform::date_minus_days(today, days_before_today));
}

}  // namespace fakes
