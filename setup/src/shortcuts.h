#pragma once
// Shortcuts are desktop entries: the menu's and the desktop's Hydrel.desktop, and the menu entry
// "Uninstall Hydrel" that exists exactly while the uninstall key does.
#include <filesystem>
#include <string>

#include "platform/result.h"

namespace setup {

// "Shortcut already exists" when a file is at the path; else a new entry that starts `target`
// and shows `icon`.
platform::Status create_shortcut(const std::filesystem::path& link, const std::filesystem::path& target,
                                 const std::filesystem::path& icon);

// Removes the entry only when its Exec starts `target`; an entry that cannot be read as a
// desktop entry is not ours to judge and stays. Nothing there counts as success.
platform::Status remove_shortcut_if_ours(const std::filesystem::path& link, const std::filesystem::path& target);

// The menu entry whose Exec is the uninstall key's UninstallString.
platform::Status create_uninstall_entry(const std::filesystem::path& entry, const std::string& uninstall_string,
                                        const std::filesystem::path& icon);

}  // namespace setup
