#pragma once
// The body of the apply command's worker: an install with its checks and rollback, or, in
// uninstall mode, the hand-over to the uninstall.
#include <filesystem>
#include <functional>
#include <string_view>

#include "install_paths.h"
#include "journal.h"
#include "options.h"
#include "platform/result.h"

namespace setup {

platform::Status apply_worker(const std::filesystem::path& folder, const Options& options, bool remove);

// `program` is the running installer, copied as Uninstall.
platform::Status run_install(const InstallPaths& paths, const Options& options, const std::filesystem::path& program);

// A recorded install whose process ended midway: whole but for the record, it is kept;
// otherwise everything of it that still holds the bytes it wrote is taken back.
void finish_or_take_back_install(const RunRecord& record);

// Tests make a named step fail. Install: "Hydrel", "Uninstall", "icon", "start menu shortcut",
// "desktop shortcut", "state file", "uninstall key", each value's name, "uninstall entry",
// "Run value", "rename". Uninstall: "remove <file name>" for each file it removes, "remove Run
// value", "delete uninstall key". Both: "done", after the last step. An empty function restores
// normal runs.
using InstallFault = std::function<platform::Status(std::string_view step)>;
void set_install_fault_for_testing(InstallFault fault);
platform::Status fault(std::string_view step);

}  // namespace setup
