/*
 * Checks every few seconds whether a reminder is due. A pass notes a change of date, then decides
 * under the data lock, moving nextDue on and saving, and shows or broadcasts after the lock is
 * released. nextDue and pausedUntil are Unix seconds shared with the commands that log, snooze and
 * pause.
 */
#include "scheduler.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "app_state.h"
#include "broadcast.h"
#include "platform/notification_state.h"
#include "platform/sleep.h"
#include "reminder_window.h"
#include "state_file.h"

namespace app_lib {
namespace {

constexpr std::chrono::seconds kStartDelay{4};
constexpr std::chrono::seconds kPeriod{5};
constexpr std::int64_t kIdleDeferral = 300;  // outside the active hours, or the goal reached
constexpr std::int64_t kBusyDeferral = 120;

constexpr std::int64_t kDaySeconds = 86400;

std::int64_t floor_mod(std::int64_t value, std::int64_t modulus) {
  // The % operator keeps the sign of the value: -3600 modulo 86400 starts as -3600 and becomes
  // 82800.
  std::int64_t r = value % modulus;
  return r < 0 ? r + modulus : r;
}

// Busy, full-screen Direct3D, presentation; a failed query counts as not busy.
bool user_busy() {
  platform::Result<int> state = platform::user_notification_state();
  return state && (*state == 2 || *state == 3 || *state == 4);
}

}  // namespace

std::int64_t scheduling_interval_seconds(std::int64_t interval_min) {
  return std::clamp<std::int64_t>(interval_min, 10, 240) * 60;
}

unsigned local_hour(const platform::LocalNow& now) {
  // Reduced to one day before the offset is added, so the sum stays small. At 23:30 UTC, 84600
  // plus 3600 is 88200, which wraps to 1800 and gives hour 0.
  std::int64_t utc_time_of_day = floor_mod(now.unix_seconds, kDaySeconds);
  return static_cast<unsigned>(floor_mod(utc_time_of_day + now.offset_seconds, kDaySeconds) / 3600);
}

// The start is inclusive and the end exclusive. From 22 to 6, hours 23 and 5 are active and 6 is
// not.
bool hour_active(std::uint32_t start_hour, std::uint32_t end_hour, unsigned hour) {
  if (start_hour > end_hour) return hour >= start_hour || hour < end_hour;
  return hour >= start_hour && hour < end_hour;
}

void reminder_pass(shell::App& app) {
  AppState& state = app_state(app);
  const std::string today = today_key();

  bool date_changed = false;
  {
    auto last_day = state.lastDay.lock();
    date_changed = *last_day != today;
    if (date_changed) *last_day = today;
  }

  bool show = false;
  {
    auto data = state.data.lock();
    const platform::LocalNow clock = platform::local_now();
    const std::int64_t now = clock.unix_seconds;
    const Settings& settings = data->settings;
    const std::int64_t interval = scheduling_interval_seconds(settings.intervalMin);

    // Zero means nothing is scheduled yet; the first reminder then waits a full interval.
    if (data->nextDue == 0) data->nextDue = now + interval;  // in memory only

    const bool active = hour_active(settings.startHour, settings.endHour, local_hour(clock));
    auto entry = data->history.find(today);
    const std::uint32_t count = entry == data->history.end() ? 0 : entry->second;
    const bool due = now >= data->nextDue && now >= data->pausedUntil;

    // Each branch moves nextDue forward, so a held-back reminder is not reconsidered and saved
    // again on the very next pass.
    if (due) {
      if (!active || (settings.stopWhenGoalReached && count >= settings.goal)) {
        data->nextDue = now + kIdleDeferral;
      } else if (user_busy()) {
        data->nextDue = now + kBusyDeferral;
      } else {
        data->nextDue = now + interval;
        show = true;
      }
      save_state(state.path, *data);
    }
  }

  if (show) {
    show_reminder(app, kKindRemind);
    broadcast_state(app);
  } else if (date_changed) {
    broadcast_state(app);
  }
}

// The stop request is seen between sleeps, so the loop may end a whole period after it.
void reminder_loop(shell::App& app, std::stop_token stop) {
  platform::thread_sleep(kStartDelay);
  while (!stop.stop_requested()) {
    reminder_pass(app);
    platform::thread_sleep(kPeriod);
  }
}

}  // namespace app_lib
