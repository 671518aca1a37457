#pragma once
// The Exec value of freedesktop desktop entries, both ways.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Splits a command line into arguments the way a Windows program reads its own: blanks separate,
// double quotes group, backslashes escape only before a quote.
std::vector<std::string> split_command_line(std::string_view line);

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

}  // namespace shell
