#pragma once
// Shortcuts are desktop entries: the menu's and the desktop's Hydrel.desktop, and the menu entry
// "Uninstall Hydrel" that exists exactly while the uninstall key does. Their Exec is built from
// the argument list they run.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "install_paths.h"
#include "platform/result.h"

namespace setup {

// The exact text of each entry the install writes.
std::string shortcut_entry_text(const std::filesystem::path& target, const std::filesystem::path& icon);
std::string uninstall_entry_text(const std::filesystem::path& folder);

// Refuses, before anything is written, a folder that desktop entries cannot start programs from.
platform::Status check_entries_can_start(const InstallPaths& paths);

// "Shortcut already exists" when a file is at the path; else a new entry that starts `target`
// and shows `icon`.
platform::Status create_shortcut(const std::filesystem::path& link, const std::filesystem::path& target,
                                 const std::filesystem::path& icon);

// The entry's bytes when it is a plain file whose Exec runs `target` alone; nullopt when nothing is
// there or it is not ours (a link, or a file that cannot be read as a desktop entry, is not ours
// to judge).
platform::Result<std::optional<std::string>> shortcut_if_ours(const std::filesystem::path& link,
                                                              const std::filesystem::path& target);

// The menu entry that runs the folder's uninstaller with --uninstall (the uninstall key's
// UninstallString, as an argument list).
platform::Status create_uninstall_entry(const std::filesystem::path& entry, const std::filesystem::path& folder);

// The uninstall entries, also the one that earlier installs wrote under another name, that are
// plain files running exactly this folder's uninstaller with --uninstall, with their bytes.
std::vector<std::pair<std::filesystem::path, std::string>> uninstall_entries_if_ours(const InstallPaths& paths);

}  // namespace setup
