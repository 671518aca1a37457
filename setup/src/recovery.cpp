#include "recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "install.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/unique_fd.h"
#include "run_value.h"
#include "uninstall.h"
#include "uninstaller_copy.h"

namespace setup {
namespace {

namespace fs = std::filesystem;

}  // namespace

void recover_ended_run(const RunRecord& record) {
  if (record.kind == RunRecord::Kind::Install)
    finish_or_take_back_install(record);
  else
    finish_uninstall(record);
}

void recover_interrupted_runs() {
  // Only in a hive folder that no one else may write.
  if (auto hive = platform::registry::user_hive_folder()) platform::remove_stale_temporaries(*hive / "HKCU.json");
  if (auto config = platform::config_home())
    platform::remove_stale_temporaries(*config / "autostart" / (std::string(kRunValueName) + ".desktop"));
  remove_ended_uninstaller_copies();
  Journal::recover(recover_ended_run);
}

}  // namespace setup
