#pragma once
// Removing an installation: only what it recognises as its own.
#include "install_paths.h"
#include "journal.h"
#include "platform/result.h"

namespace setup {

platform::Status run_uninstall(const InstallPaths& paths, bool erase);

// Whether the Run value's text starts the folder's program: quoted, or the path as it stands.
bool is_installed_run_value(const std::filesystem::path& folder, const std::string& text);

// Carries out what is left of a recorded uninstall whose process ended midway.
void finish_uninstall(const RunRecord& record);

}  // namespace setup
