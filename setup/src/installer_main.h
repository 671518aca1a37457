#pragma once
// The process entry of hydrel_setup.
#include "shell/app.h"
#include "shell/window.h"

namespace setup {

// Decides the install folder and the mode, relaunches the installed uninstaller as a temporary
// copy, runs the wizard's window until it closes, and lets the temporary copy delete itself.
[[noreturn]] void installer_main();

// Refuses a close request of the window while an apply runs.
void prevent_close_while_busy(shell::App& app, shell::Window& window, const shell::WindowEvent& event);

}  // namespace setup
