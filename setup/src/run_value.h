#pragma once
// The Run value Hydrel in the current user's hive, with the autostart entry that follows it.
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace setup {

inline constexpr std::string_view kRunValueName = "Hydrel";

// The value's text, decoded as InstallLocation is; nullopt when it cannot be read as text.
std::optional<std::string> read_run_value(std::string_view run_key);

platform::Status write_run_value(std::string_view run_key, const std::string& command_line);
platform::Status delete_run_value(std::string_view run_key);

}  // namespace setup
