#pragma once
// Before an install writes anything: no folder it puts the program in, or keeps its record in, may
// be another user's to change, or that user's program would run as this one.
#include "install_paths.h"
#include "platform/result.h"

namespace setup {

// The install folder by the secure-path rule (platform/trusted_path.h), and the user's hive folder.
platform::Status check_folders_trusted(const InstallPaths& paths);

}  // namespace setup
