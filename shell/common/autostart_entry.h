#pragma once
// The XDG autostart entry that makes the desktop start a program at log-on:
// $XDG_CONFIG_HOME/autostart/<name>.desktop.
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace shell {

// Splits a command line into arguments the way a Windows program reads its own: blanks separate,
// double quotes group, backslashes escape only before a quote.
std::vector<std::string> split_command_line(std::string_view line);

// The Exec value of a desktop entry that runs exactly these arguments.
std::string desktop_exec_value(const std::vector<std::string>& args);

// Writes the entry (only when its content changes) or removes it; a missing entry counts as removed.
platform::Status write_autostart_entry(const std::string& app_name, std::string_view command_line);
platform::Status remove_autostart_entry(const std::string& app_name);

// Whether the desktop will start the entry at log-on: it exists, can be read, and no startup
// tool has switched it off (Hidden=true, X-GNOME-Autostart-enabled=false).
bool autostart_entry_in_force(const std::string& app_name);

}  // namespace shell
