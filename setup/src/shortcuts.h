#pragma once
// Shortcuts are desktop entries: the menu's and the desktop's Hydrel.desktop, and the menu entry
// "Uninstall Hydrel" that exists exactly while the uninstall key does. Their Exec is built from
// the argument list they run.
#include <filesystem>
#include <string>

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

// Removes the entry only when it is a plain file whose Exec starts `target`; an entry that cannot
// be read as a desktop entry, or a link, is not ours to judge and stays. Nothing there counts as
// success.
platform::Status remove_shortcut_if_ours(const std::filesystem::path& link, const std::filesystem::path& target);

// The menu entry that runs the folder's uninstaller with --uninstall (the uninstall key's
// UninstallString, as an argument list).
platform::Status create_uninstall_entry(const std::filesystem::path& entry, const std::filesystem::path& folder);

// Removes the uninstall entry, and the one that earlier installs wrote under another name, only
// when it runs exactly this folder's uninstaller with --uninstall.
platform::Status remove_uninstall_entry_if_ours(const InstallPaths& paths);

// Removes the icon only when it is a plain file with the embedded icon's bytes.
platform::Status remove_icon_if_ours(const std::filesystem::path& icon);

}  // namespace setup
