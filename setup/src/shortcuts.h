#pragma once
// Shortcuts are desktop entries: the menu's and the desktop's Hydrel.desktop, and the menu entry
// "Uninstall Hydrel" that exists exactly while the uninstall key does.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/result.h"

namespace setup {

// "Shortcut already exists" when a file is at the path; else a new entry that starts `target`
// and shows `icon`.
platform::Status create_shortcut(const std::filesystem::path& link, const std::filesystem::path& target,
                                 const std::filesystem::path& icon);

// The bytes of the entry that starts `target` and shows `icon`.
std::string shortcut_text(const std::filesystem::path& target, const std::filesystem::path& icon);

// The entry's bytes when its Exec starts `target`; nullopt when nothing is there or the entry is
// not ours (one that cannot be read as a desktop entry is not ours to judge).
platform::Result<std::optional<std::string>> shortcut_if_ours(const std::filesystem::path& link,
                                                              const std::filesystem::path& target);

// The bytes of the menu entry "Uninstall Hydrel".
std::string uninstall_entry_text(const std::string& uninstall_string, const std::filesystem::path& icon);

// The menu entry whose Exec is the uninstall key's UninstallString.
platform::Status create_uninstall_entry(const std::filesystem::path& entry, const std::string& uninstall_string,
                                        const std::filesystem::path& icon);

}  // namespace setup
