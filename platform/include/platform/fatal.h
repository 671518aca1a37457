#pragma once
#include <string_view>

namespace platform {

// Broken invariants end the process here: the message goes to stderr and the process
// stops at once, with no clean-up and no save.
[[noreturn]] void fatal_stop(std::string_view message);

}  // namespace platform
