#pragma once
// Removing an installation: only what it recognises as its own.
#include "install_paths.h"
#include "journal.h"
#include "platform/result.h"

namespace setup {

platform::Status run_uninstall(const InstallPaths& paths, bool erase);

// Carries out what is left of a recorded uninstall whose process ended midway.
void finish_uninstall(const RunRecord& record);

}  // namespace setup
