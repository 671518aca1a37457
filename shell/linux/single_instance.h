#pragma once
// One running instance per user session: a Unix socket in a private folder under
// $XDG_RUNTIME_DIR carries a second start's arguments and working folder to the first.
#include <functional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace shell::gtk {

using HandOff = std::function<void(std::vector<std::string> args, std::string cwd)>;

// True: this process is the running instance and now listens; `on_second` is called on the
// main loop for each later start. False: another instance runs; the arguments were handed to
// it (or it could not be reached in time) and the caller ends with exit code 0.
platform::Result<bool> single_instance_acquire(const std::string& app_id, HandOff on_second);

}  // namespace shell::gtk
