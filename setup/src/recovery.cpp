#include "recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>
#include <filesystem>
#include <string>

#include "install.h"
#include "install_paths.h"
#include "installer_files.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/unique_fd.h"
#include "record_check.h"
#include "run_value.h"
#include "uninstall.h"
#include "unrecorded_run.h"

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

std::mutex unproven_mutex;
std::vector<fs::path> unproven;  // what the last take-back without a record left

void tell(const std::string& text) { std::fprintf(stderr, "hydrel_setup: %s\n", text.c_str()); }

// Only an install in progress writes the state file under its temporary name.
void clear_state_temporary() {
  const fs::path temporary = temporary_state_file(state_file_path());
  platform::remove_stale_temporaries(temporary);
  if (platform::is_plain_file(temporary)) (void)remove_file_if_present(temporary);
}

}  // namespace

void recover_ended_run(const RunRecord& record) {
  if (record.kind == RunRecord::Kind::Install)
    finish_or_take_back_install(record);
  else
    finish_uninstall(record);
}

EndedRuns ended_runs(const fs::path& program) {
  return EndedRuns{
      .finish = [](const RunRecord& record) -> platform::Status {
        if (auto believed = check_record(record); !believed) return believed;
        recover_ended_run(record);
        return {};
      },
      .untrusted = [program](const fs::path&) {
        auto left = take_back_unrecorded_run(program);
        for (const fs::path& path : left)
          tell("not removed, as not provably this installer's own: " + path.string());
        std::lock_guard lock(unproven_mutex);
        unproven = std::move(left);
      },
      .idle = clear_state_temporary,
      .notice = tell,
  };
}

void recover_interrupted_runs(const fs::path& program) {
  // Only in a hive folder that no one else may write.
  if (auto hive = platform::registry::user_hive_folder(); hive && hive->fd.valid())
    platform::remove_stale_temporaries_at(hive->fd.get(), "HKCU.json");
  if (auto config = platform::config_home())
    platform::remove_stale_temporaries(*config / "autostart" / (std::string(kRunValueName) + ".desktop"));
  remove_ended_copies(platform::temp_dir());
  Journal::recover(ended_runs(program));
}

platform::Status check_nothing_left_unproven() {
  std::lock_guard lock(unproven_mutex);
  std::string named;
  for (const fs::path& path : unproven)
    if (platform::something_at(path).value_or(true)) named += (named.empty() ? "" : ", ") + path.string();
  if (named.empty()) return {};
  return platform::fail("An interrupted run left what this installer cannot prove its own: " + named);
}

}  // namespace setup
