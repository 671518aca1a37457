#pragma once
// Start at log-on: the Run value of the product name, kept in the registry, and on Linux an XDG
// autostart entry that exists exactly while a Run value is in force.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace shell {

struct AutostartConfig {
  std::string app_name;            // the value name, "Hydrel"
  std::filesystem::path program;   // the running program's full path
  std::vector<std::string> args;   // launcher arguments, {"--background"}
};

platform::Result<bool> autostart_is_enabled(const AutostartConfig& config);
platform::Status autostart_enable(const AutostartConfig& config);
platform::Status autostart_disable(const AutostartConfig& config);

// The XDG autostart entry alone ($XDG_CONFIG_HOME/autostart/<name>.desktop), for a program that
// writes the Run value itself: written (only when its content changes) or removed; a missing
// entry counts as removed.
platform::Status write_autostart_entry(const std::string& app_name, std::string_view command_line);
platform::Status remove_autostart_entry(const std::string& app_name);

// Brings the XDG autostart entry in step with the Run values of that name, by the same rule as
// the switch above, for a program that writes the Run value itself.
platform::Status autostart_sync_entry(const std::string& app_name);

}  // namespace shell
