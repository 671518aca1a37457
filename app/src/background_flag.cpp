/*
 * Finds the background switch by comparing whole arguments, so "--background=1" or "--Background"
 * does not match.
 */
#include "background_flag.h"

#include <algorithm>

#include "platform/process.h"

namespace app_lib {

bool has_background_flag(const std::vector<std::string>& args) {
  return std::ranges::find(args, std::string_view("--background")) != args.end();
}

bool has_background_flag() { return has_background_flag(platform::command_line_args()); }

}  // namespace app_lib
