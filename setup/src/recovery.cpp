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

namespace setup {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCopyPrefix = "Hydrel-remove-";

// A copy that a process runs cannot be opened for writing (ETXTBSY); only the user's own
// regular files are looked at, and nothing is followed.
bool copy_runs(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) return true;
  platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  return !fd.valid();
}

void remove_ended_copies(const fs::path& temp) {
  std::error_code ec;
  try {
    for (const auto& entry : fs::directory_iterator(temp, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(kCopyPrefix)) {
        if (!copy_runs(entry.path())) ::unlink(entry.path().c_str());
      } else if (name.starts_with("." + std::string(kCopyPrefix))) {
        // What a copy's killed write left: its writer's temporary name.
        const fs::path copy = temp / name.substr(1, name.find('.', 1) - 1);
        platform::remove_stale_temporaries(copy);
      }
    }
  } catch (const fs::filesystem_error&) {
    // A folder that cannot be listed to its end keeps the rest until the next start.
  }
}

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
  remove_ended_copies(platform::temp_dir());
  Journal::recover(recover_ended_run);
}

}  // namespace setup
