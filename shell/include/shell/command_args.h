#pragma once
// The shell's argument errors of a command call, as the page sees them.
#include <string>
#include <string_view>

namespace shell {

inline std::string invalid_args(std::string_view arg, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(arg) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

inline std::string missing_key(std::string_view arg, std::string_view command) {
  return invalid_args(arg, command, "command " + std::string(command) + " missing required key " + std::string(arg));
}

}  // namespace shell
