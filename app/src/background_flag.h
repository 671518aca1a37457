#pragma once
#include <string>
#include <vector>

namespace app_lib {

// True when any argument is exactly "--background" (byte for byte, anywhere in the list).
bool has_background_flag(const std::vector<std::string>& args);
// The same test on the process's own arguments.
bool has_background_flag();

}  // namespace app_lib
