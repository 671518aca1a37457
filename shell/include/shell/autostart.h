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
// writes the Run value itself. Its Exec runs `program` with `args`. An entry is ours when it is a
// plain file whose Exec starts `program`; one that is not ours, or a symbolic link, is never
// written over nor removed.
platform::Result<std::filesystem::path> autostart_entry_path(const std::string& app_name);
std::string autostart_entry_text(const AutostartConfig& config);
// Written only when its content changes; an entry that is not ours in its place is an error.
platform::Status write_autostart_entry(const AutostartConfig& config);
// Removed only when it is ours; anything else stays, and a missing entry counts as removed.
platform::Status remove_autostart_entry(const AutostartConfig& config);

// Brings the XDG autostart entry in step with the Run values of that name, by the same rule as
// the switch above, for a program that writes the Run value itself: the entry exists while the
// value in force is the one `config` gives.
platform::Status autostart_sync_entry(const AutostartConfig& config);

}  // namespace shell
