#pragma once
// The process entry of hydrel_setup.

namespace setup {

// Decides the install folder and the mode, relaunches the installed uninstaller as a temporary
// copy, runs the wizard's window until it closes, and lets the temporary copy delete itself.
[[noreturn]] void installer_main();

}  // namespace setup
