#pragma once
// The XDG autostart entry that makes the desktop start a program at log-on:
// $XDG_CONFIG_HOME/autostart/<name>.desktop.
// Its writing and Exec quoting are public (shell/autostart.h, shell/desktop_entry.h): the installer
// uses them too.
#include "shell/autostart.h"
#include "shell/desktop_entry.h"

namespace shell {

// Whether the desktop will start the entry at log-on: it exists, can be read, and no startup
// tool has switched it off (Hidden=true, X-GNOME-Autostart-enabled=false).
bool autostart_entry_in_force(const std::string& app_name);

// Refuses, before anything is written, what would keep the entry from being written: a program
// that a desktop entry cannot start, a program in a folder that other users can change
// (platform::check_trusted_path), or an entry in its place that is not ours.
platform::Status check_autostart_entry_writable(const AutostartConfig& config);

}  // namespace shell
