#pragma once
// The Run value Hydrel in the current user's hive, with the autostart entry that follows it.
#include <optional>
#include <string>
#include <string_view>

#include "install_paths.h"
#include "platform/result.h"
#include "shell/autostart.h"

namespace setup {

inline constexpr std::string_view kRunValueName = "Hydrel";

// The installed program with --background: what the Run value starts, as the autostart entry
// runs it (shell::autostart_entry_text gives that entry's text).
shell::AutostartConfig startup_autostart(const std::filesystem::path& folder);

// "Startup entry exists" when a Run value Hydrel can be read (any type, any data) or anything at
// all is at the autostart entry's place: the install writes over neither.
platform::Status check_startup_free(const InstallPaths& paths);

// The value's text, decoded as InstallLocation is; nullopt when it cannot be read as text.
std::optional<std::string> read_run_value(std::string_view run_key);

// The value startup_command_line gives for the folder, and the installed program's entry.
platform::Status write_run_value(const InstallPaths& paths);
// The value, and the autostart entry only when it starts the installed program.
platform::Status delete_run_value(const InstallPaths& paths);
// The installed program's entry in step with the Run value: a run killed between the value and
// its entry leaves one without the other.
platform::Status sync_startup_entry(const InstallPaths& paths);

}  // namespace setup
