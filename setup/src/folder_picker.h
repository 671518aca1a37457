#pragma once
// The browse command's worker: the system's folder dialog, its choice made an install folder.
#include <filesystem>
#include <optional>

#include "platform/result.h"

namespace shell {
class App;
class Window;
}  // namespace shell

namespace setup {

// The chosen folder with "Hydrel" appended unless its last part already is (ASCII letter case
// aside); nullopt when the user cancels.
platform::Result<std::optional<std::filesystem::path>> pick_folder(shell::App& app, shell::Window& owner);

std::filesystem::path with_hydrel_suffix(const std::filesystem::path& chosen);

// The dialog's path as text: an error unless it is valid UTF-8.
platform::Result<std::filesystem::path> wide_to_string(const std::string& text);

}  // namespace setup
