#pragma once

namespace app_lib {

// The process's main function: builds the shell with its facilities and configuration, runs the
// event loop on the calling (main) thread and ends the process with the loop's exit code.
[[noreturn]] void run_app();

}  // namespace app_lib
