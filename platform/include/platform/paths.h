#pragma once
#include <filesystem>

#include "platform/result.h"

namespace platform {

// The user's roaming application-data folder joined with an identifier
// ($XDG_DATA_HOME, default ~/.local/share). An error when neither can be resolved.
Result<std::filesystem::path> app_data_dir(const std::string& identifier);

// $XDG_CONFIG_HOME, default ~/.config.
Result<std::filesystem::path> config_home();

// $XDG_CACHE_HOME, default ~/.cache.
Result<std::filesystem::path> cache_home();

// The user's desktop folder: $XDG_DESKTOP_DIR, else the one named in
// $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Desktop. An error when none can be resolved.
Result<std::filesystem::path> desktop_dir();

// $TMPDIR, default /tmp.
std::filesystem::path temp_dir();

// The running program's own file.
Result<std::filesystem::path> current_exe();

}  // namespace platform
