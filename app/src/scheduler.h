#pragma once
#include <cstdint>
#include <stop_token>

#include "platform/clock.h"
#include "shell/app.h"

namespace app_lib {

// The stored interval as used for scheduling: bounded to 10..240 minutes, in seconds.
std::int64_t scheduling_interval_seconds(std::int64_t interval_min);

// The local hour 0..23 of an instant under its offset.
unsigned local_hour(const platform::LocalNow& now);

// Whether a local hour lies in the active hours; start > end wraps past midnight, equal hours
// are never active.
bool hour_active(std::uint32_t start_hour, std::uint32_t end_hour, unsigned hour);

// One pass of the reminder thread.
void reminder_pass(shell::App& app);

// The reminder thread's body: 4 seconds, then a pass every 5 seconds from the end of one pass
// to the start of the next. Nothing stops it in the program; tests stop it through `stop`.
void reminder_loop(shell::App& app, std::stop_token stop = {});

}  // namespace app_lib
