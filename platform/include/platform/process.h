#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace platform {

// The process's arguments as the system passed them, the program name first.
std::vector<std::string> command_line_args();

// Tests replace the arguments; nullopt restores the real ones.
void set_command_line_args_for_testing(std::optional<std::vector<std::string>> args);

// Starts the program with the arguments in the working folder (empty: the caller's) without
// waiting for it: it belongs to no one, outlives the caller and leaves no zombie. An error when
// it cannot be started (the system's text of the failed exec).
Status spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& working_folder = {});

}  // namespace platform
