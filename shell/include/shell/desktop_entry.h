#pragma once
// The Exec value of freedesktop desktop entries: written by us, read back as a desktop reads it.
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

// A string value with the value-level escapes of a desktop entry (backslash, line breaks, tab).
std::string desktop_string_value(std::string_view text);

// The arguments a desktop runs for a desktop entry's text, started without files: the last Exec
// of its [Desktop Entry] group, split as GLib's launcher splits it. nullopt when the text is no
// key file, has no such Exec, cannot be split, or carries a field code other than %% (ours never
// do, and the others make what runs depend on the launch).
std::optional<std::vector<std::string>> desktop_entry_exec_args(std::string_view text);

// The same for the entry file at `path`: nullopt also when the path is not a plain file (a
// symbolic link is not one) or cannot be read.
std::optional<std::vector<std::string>> desktop_file_exec_args(const std::filesystem::path& path);

// GLib looks the Exec program up before undoing its %% escape, so it refuses to load an entry whose
// program path holds a %: such a program is refused here, with a text that says why.
platform::Status desktop_entry_can_start(const std::filesystem::path& program);

}  // namespace shell
