#pragma once
// What a start of the installer sets right before anything else: the run of an installer that
// was killed midway is finished or taken back, and what ended processes left is removed.
#include "journal.h"

namespace setup {

// Finishes a recorded uninstall, or keeps a whole install and takes back a partial one.
void recover_ended_run(const RunRecord& record);

// The recorded run of an ended process, the temporary files of ended writers of the hive and of
// the autostart entry, and uninstaller copies in the temporary folder that no process runs.
void recover_interrupted_runs();

}  // namespace setup
