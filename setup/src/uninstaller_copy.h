#pragma once
// The uninstaller's temporary copy: a running program cannot delete its own file, so the installed
// Uninstall hands over to a copy of itself, which deletes itself at the end. The copy is started by
// path, so it lies only where no other user can change it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace setup {

// The temporary folder when it passes the folder check (a sticky one such as /tmp too), else a
// private folder of the user's, made if missing: in $XDG_RUNTIME_DIR, else in the cache folder.
// None when neither can be had.
std::optional<std::filesystem::path> uninstaller_copy_folder();

// "Hydrel-remove-<pid>-<nanoseconds since 1970>"
std::string uninstaller_copy_name();

// Whether the name has exactly that form: both numbers decimal without leading zeros, the pid not 0.
bool is_uninstaller_copy_name(std::string_view name);

// Whether the program is a copy where copies are put, under a name that a copy is given.
bool is_uninstaller_copy(const std::filesystem::path& program);

// The copies that no process runs, and what their killed writes left, in every folder a copy may
// be put in; only names of a copy's own form, and only the user's own files.
void remove_ended_uninstaller_copies();

}  // namespace setup
