#pragma once
// Removing an installation: only what it recognises as its own.
#include "install_paths.h"
#include "platform/result.h"

namespace setup {

platform::Status run_uninstall(const InstallPaths& paths, bool erase);

}  // namespace setup
