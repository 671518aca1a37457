#include "recovery.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "install.h"
#include "install_paths.h"
#include "installer_files.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "record_check.h"
#include "run_value.h"
#include "uninstall.h"
#include "uninstaller_copy.h"
#include "unrecorded_run.h"

namespace setup {
namespace {

namespace fs = std::filesystem;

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
      .untrusted = [program] {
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
  if (auto config = platform::config_home())
    platform::remove_stale_temporaries(*config / "autostart" / (std::string(kRunValueName) + ".desktop"));
  remove_ended_uninstaller_copies();
  // Only in a hive folder that no one else may write.
  auto hive = platform::registry::user_hive_folder();
  if (!hive || !hive->fd.valid()) return;
  platform::remove_stale_temporaries_at(hive->fd.get(), "HKCU.json");
  Journal::recover(*hive, ended_runs(program));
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
