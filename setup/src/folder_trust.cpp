/*
 * Checks the install folder, then the user's hive folder, whose path is dropped because just its
 * failure matters here.
 */
#include "folder_trust.h"

#include "platform/registry.h"
#include "platform/trusted_path.h"

namespace setup {

platform::Status check_folders_trusted(const InstallPaths& paths) {
  if (auto safe = platform::check_trusted_path(paths.folder); !safe) return safe;
  if (auto hive = platform::registry::user_hive_folder(); !hive) return platform::fail(hive.error());
  return {};
}

}  // namespace setup
