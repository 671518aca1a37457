#pragma once
// The Exec value of freedesktop desktop entries, both ways.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace shell {

// The Exec value of a desktop entry that runs exactly these arguments (with the value-level
// escapes of a string value applied).
std::string desktop_exec_value(const std::vector<std::string>& args);

// The arguments an Exec value runs (as desktop_entry_value gives it, its string escapes undone);
// nullopt when it is malformed.
std::optional<std::vector<std::string>> desktop_exec_args(std::string_view exec_value);

// A string value with the value-level escapes of a desktop entry (backslash, line breaks, tab).
std::string desktop_string_value(std::string_view text);

// The value of `key` in the [Desktop Entry] group of a desktop entry's text, with the
// value-level escapes undone; nullopt when the text has no such group or key.
std::optional<std::string> desktop_entry_value(std::string_view text, std::string_view key);

// The arguments the Exec of the entry file at `path` runs: nullopt when the path is not a plain
// file (a symbolic link is not one), cannot be read, or has no well-formed Exec.
std::optional<std::vector<std::string>> desktop_file_exec_args(const std::filesystem::path& path);

// GLib looks the Exec program up before undoing its %% escape, so it refuses to load an entry whose
// program path holds a %: such a program is refused here, with a text that says why.
platform::Status desktop_entry_can_start(const std::filesystem::path& program);

}  // namespace shell
