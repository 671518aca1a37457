#pragma once
// Desktop entries as GLib's own desktop-entry code reads and starts them, and the folder names
// that have broken them.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fakes {

// Folder names that quoting, escaping or the format's field codes could get wrong.
struct HostileName {
  const char* what;
  std::string name;
  bool refused;  // no entry can start a program below it
};
const std::vector<HostileName>& hostile_folder_names();

// Puts a program at `path` that writes the arguments it was started with (its own path first)
// to `record`.
void make_argument_recorder(const std::filesystem::path& path, const std::filesystem::path& record);

// Loads the entry with GDesktopAppInfo and launches it as a desktop does; gives the arguments the
// started program recorded, or nothing when GLib refuses to load or launch the entry (the reason
// goes to the test's output).
std::optional<std::vector<std::string>> glib_launch(const std::filesystem::path& entry,
                                                    const std::filesystem::path& record);

}  // namespace fakes
