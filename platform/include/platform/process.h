#pragma once
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The process's arguments as the system passed them, the program name first.
std::vector<std::string> command_line_args();

// Tests replace the arguments; nullopt restores the real ones.
void set_command_line_args_for_testing(std::optional<std::vector<std::string>> args);

}  // namespace platform
