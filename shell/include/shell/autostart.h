#pragma once
// Start at log-on: the Run value of the product name, kept in the registry, and on Linux an XDG
// autostart entry that exists exactly while a Run value is in force.
#include <filesystem>
#include <string>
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

}  // namespace shell
