/*
 * Maps command names to functions and answers each call through its reply. dispatch_command finds
 * the table entry, which reads its arguments and either rejects before anything changes or runs
 * the body and resolves. Functions that change the stored data lock it, modify it and end in
 * change_tail. That tail has to free the lock before broadcasting, because the broadcast builds a
 * snapshot from the same state and the mutex is not recursive.
 */
#include "commands.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

#include "app_state.h"
#include "broadcast.h"
#include "main_window.h"
#include "platform/clock.h"
#include "reminder_window.h"
#include "scheduler.h"
#include "shell/command_args.h"
#include "snapshot.h"
#include "state_file.h"

namespace app_lib {
namespace {

using Reply = std::shared_ptr<shell::CommandReply>;
using DataRef = Guarded<Data>::Ref;

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

std::int64_t unix_now() { return platform::local_now().unix_seconds; }

using shell::invalid_args;
using shell::missing_key;

const nlohmann::json* find_arg(const nlohmann::json& args, const char* name) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(name);
  return it == args.end() ? nullptr : &*it;
}

// A pause of any length must not wrap around into the past.
std::int64_t saturating_end(std::int64_t now, std::int64_t minutes) {
  // Dividing the remaining room by 60 keeps the test itself from overflowing. With now at 1000,
  // minutes up to (max - 1000) / 60 are computed exactly and larger ones give the maximum. A
  // negative now counts as 0 here, or the subtraction could overflow.
  if (minutes > (kInt64Max - std::max<std::int64_t>(now, 0)) / 60) return kInt64Max;
  return now + minutes * 60;
}

// Trim, save under the data lock, release it, refresh.
void change_tail(shell::App& app, AppState& state, DataRef& data) {
  trim_history(data->history);
  save_state(state.path, *data);
  // This releases the caller's own Ref, so a caller must not touch data once change_tail has
  // returned.
  data.unlock();
  broadcast_state(app);
}

// The count stops at zero, and a day without an entry does not gain one. The reminder time stays
// as it was.
void undo(shell::App& app) {
  AppState& state = app_state(app);
  DataRef data = state.data.lock();
  auto entry = data->history.find(today_key());
  if (entry != data->history.end() && entry->second > 0) --entry->second;
  change_tail(app, state, data);
}

// Minutes are held to 1 to 240, so 0 means one minute and 500 means 14400 seconds from now.
// pausedUntil is untouched, so a longer pause still holds the reminder back.
void snooze(shell::App& app, std::int64_t minutes) {
  AppState& state = app_state(app);
  DataRef data = state.data.lock();
  data->nextDue = unix_now() + std::clamp<std::int64_t>(minutes, 1, 240) * 60;
  change_tail(app, state, data);
}

// Limits each number by itself and does not compare the hours, since hour_active reads a start
// after the end, such as 22 to 6, as a span over midnight. A monitorMode other than "cursor"
// becomes "primary".
Settings bounded(Settings requested) {
  requested.intervalMin = std::clamp<std::int64_t>(requested.intervalMin, 15, 180);
  requested.goal = std::clamp<std::uint32_t>(requested.goal, 3, 16);
  requested.glassMl = std::clamp<std::uint32_t>(requested.glassMl, 100, 1000);
  requested.startHour = std::min<std::uint32_t>(requested.startHour, 23);
  requested.endHour = std::clamp<std::uint32_t>(requested.endHour, 1, 24);
  requested.monitorMode = requested.monitorMode == "cursor" ? "cursor" : "primary";
  return requested;
}

void update_settings(shell::App& app, const Settings& requested) {
  AppState& state = app_state(app);
  DataRef data = state.data.lock();
  // Kept before the assignment overwrites it. If 5 is requested, 15 is stored, so the next request
  // for 5 differs again.
  const std::int64_t stored_interval = data->settings.intervalMin;
  data->settings = bounded(requested);
  // The request before bounding decides: one outside the bounds reschedules on every call.
  if (requested.intervalMin != stored_interval) data->nextDue = unix_now() + data->settings.intervalMin * 60;
  change_tail(app, state, data);
}

void hide_reminder(shell::App& app) {
  // Cleared even when the window is missing, so that reminder_pending answers null afterwards. The
  // temporary lock ends with this statement, before the window is hidden.
  app_state(app).pending.lock()->reset();
  if (std::shared_ptr<shell::Window> window = app.find_window(kReminderWindowLabel)) (void)window->hide();
}

nlohmann::json reminder_pending(AppState& state) {
  std::optional<std::string> kind = *state.pending.lock();
  return kind ? nlohmann::json(*kind) : nlohmann::json(nullptr);
}


using Command = std::function<void(shell::App&, const shell::CommandCall&, const Reply&)>;

// A command without result: run the body, then answer null.
Command answering_null(void (*body)(shell::App&)) {
  // The answer follows the body, so for a data change it comes after the save and the broadcast.
  return [body](shell::App& app, const shell::CommandCall&, const Reply& reply) {
    body(app);
    reply->resolve(nullptr);
  };
}

Command with_minutes(void (*body)(shell::App&, std::int64_t)) {
  return [body](shell::App& app, const shell::CommandCall& call, const Reply& reply) {
    platform::Result<std::int64_t> minutes = command_arg_minutes(call.args, call.name);
    if (!minutes) return reply->reject(minutes.error());
    body(app, *minutes);
    reply->resolve(nullptr);
  };
}

// Built on the first call and kept for the life of the process. The keys are views of string
// literals, which live as long; a key made from a temporary string would dangle.
const std::unordered_map<std::string_view, Command>& command_table() {
  static const std::unordered_map<std::string_view, Command> table = {
      {"get_snapshot",
       [](shell::App& app, const shell::CommandCall&, const Reply& reply) {
         reply->resolve_text(snapshot_to_json(build_snapshot(app_state(app))));
       }},
      {"drink", answering_null(log_glass)},
      {"undo", answering_null(undo)},
      {"snooze", with_minutes(snooze)},
      {"pause", with_minutes(pause_for)},
      {"hide_reminder", answering_null(hide_reminder)},
      {"reminder_pending",
       [](shell::App& app, const shell::CommandCall&, const Reply& reply) {
         reply->resolve(reminder_pending(app_state(app)));
       }},
      {"preview_reminder", answering_null([](shell::App& app) { show_reminder(app, kKindRemind); })},
      {"update_settings",
       [](shell::App& app, const shell::CommandCall& call, const Reply& reply) {
         const nlohmann::json* value = find_arg(call.args, "settings");
         if (!value) return reply->reject(missing_key("settings", call.name));
         platform::Result<Settings> settings = read_settings(*value);
         if (!settings) return reply->reject(invalid_args("settings", call.name, settings.error()));
         update_settings(app, *settings);
         reply->resolve(nullptr);
       }},
      {"show_main", answering_null(show_main_window)},
      {"quit", answering_null([](shell::App& app) { app.app_exit(0); })},
  };
  return table;
}

}  // namespace

platform::Result<std::int64_t> command_arg_minutes(const nlohmann::json& args, std::string_view command) {
  const nlohmann::json* value = find_arg(args, "minutes");
  if (!value) return platform::fail(missing_key("minutes", command));
  // This test is true for unsigned JSON numbers too. A value such as 5.0 is a float and falls
  // through to the type error.
  if (value->is_number_integer()) {
    // Above the signed maximum the conversion below would change the value: 9223372036854775808
    // would come out negative.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(kInt64Max)) {
      return platform::fail(invalid_args("minutes", command,
                                         "integer " + value->dump() + " is out of the signed 64-bit range"));
    }
    return value->get<std::int64_t>();
  }
  return platform::fail(
      invalid_args("minutes", command, "expected a signed 64-bit integer, found " + std::string(value->type_name()) +
                                           " " + value->dump()));
}

void log_glass(shell::App& app) {
  AppState& state = app_state(app);
  DataRef data = state.data.lock();
  // The first glass of a day creates its entry at zero, then counts it.
  ++data->history[today_key()];
  data->nextDue = unix_now() + scheduling_interval_seconds(data->settings.intervalMin);
  change_tail(app, state, data);
}

void pause_for(shell::App& app, std::int64_t minutes) {
  AppState& state = app_state(app);
  DataRef data = state.data.lock();
  if (minutes <= 0) {
    data->pausedUntil = 0;
  } else {
    const std::int64_t end = saturating_end(unix_now(), minutes);
    data->pausedUntil = end;
    // Both times get the same second, so the reminder falls due as the pause ends. An end of 0 is
    // not stored in nextDue, because reminder_pass reads 0 as nothing scheduled.
    if (end > 0) data->nextDue = end;
  }
  change_tail(app, state, data);
}

// When the result is false the reply has not been used and is still open for an answer.
bool dispatch_command(shell::App& app, const shell::CommandCall& call, std::shared_ptr<shell::CommandReply> reply) {
  const auto& table = command_table();
  auto command = table.find(call.name);
  if (command == table.end()) return false;
  command->second(app, call, reply);
  return true;
}

}  // namespace app_lib
