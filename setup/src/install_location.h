#pragma once
// The installer's record of an installation, and how it compares paths.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"
#include "platform/result.h"

namespace setup {

inline constexpr std::string_view kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\app.hydrel.desktop";
inline constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kProgramFile = "Hydrel";
inline constexpr std::string_view kUninstallerFile = "Uninstall";

// Component by component: redundant separators and "." components do not count; every other
// component compares exactly.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether the folder itself is a symbolic link, also when written with a trailing separator
// (which would otherwise resolve the link).
bool is_link(const std::filesystem::path& folder);

// A text value's text: trailing NULs dropped, a multi-string's parts joined by line feeds;
// nullopt for every other type.
std::optional<std::string> registry_text(const platform::registry::Value& value);

// The InstallLocation value of the key in the current user's hive: a text value (a multi-string's
// parts joined by line feeds); every other type, a missing key or value is an error.
platform::Result<std::filesystem::path> read_install_location(std::string_view key);

}  // namespace setup
