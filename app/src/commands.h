#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/result.h"
#include "shell/app.h"

namespace app_lib {

// Runs one of the application's commands and answers it through the reply; false when the name
// is none of them (compared exactly).
bool dispatch_command(shell::App& app, const shell::CommandCall& call, std::shared_ptr<shell::CommandReply> reply);

// One glass more today, the next reminder rescheduled, then the change tail.
void log_glass(shell::App& app);
// Pauses for the minutes (no upper bound), or ends the pause for 0 or less; then the change tail.
void pause_for(shell::App& app, std::int64_t minutes);

// The argument `minutes` of a command: a JSON integer in the signed 64-bit range. The error is
// the whole rejection text.
platform::Result<std::int64_t> command_arg_minutes(const nlohmann::json& args, std::string_view command);

}  // namespace app_lib
