#pragma once
// The XDG autostart entry that makes the desktop start a program at log-on:
// $XDG_CONFIG_HOME/autostart/<name>.desktop.
// The declarations live in the public headers, for the installer's use.
#include "shell/autostart.h"
#include "shell/desktop_entry.h"
