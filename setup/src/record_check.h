#pragma once
// A run record is believed only for what a run of this installer writes for its folder: a record
// that names anything else (a user's file, another folder, another key) is refused whole.
#include "journal.h"
#include "platform/result.h"

namespace setup {

// Nothing when every path, key and value the record names is one that an install or uninstall of
// its folder writes or removes, and the folder passes the install's checks; else what it names.
platform::Status check_record(const RunRecord& record);

}  // namespace setup
