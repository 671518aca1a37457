#pragma once
// What a start of the installer sets right before anything else: the run of an installer that
// was killed midway is finished or taken back, and what ended processes left is removed.
#include <filesystem>

#include "journal.h"
#include "platform/result.h"

namespace setup {

// Finishes a recorded uninstall, or keeps a whole install and takes back a partial one.
void recover_ended_run(const RunRecord& record);

// What a start, or a run that meets an ended run's record, does with it. `program` is the running
// installer (an install's Uninstall holds its bytes).
EndedRuns ended_runs(const std::filesystem::path& program);

// The recorded run of an ended process, the temporary files of ended writers of the hive and of
// the autostart entry, and uninstaller copies that no process runs.
void recover_interrupted_runs(const std::filesystem::path& program);

// An error naming what the take-back of an unreadable record left because it could not prove it
// the installer's own, while any of it is still there.
platform::Status check_nothing_left_unproven();

}  // namespace setup
