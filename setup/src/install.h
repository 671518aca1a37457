#pragma once
// The body of the apply command's worker: an install with its checks and rollback, or, in
// uninstall mode, the hand-over to the uninstall.
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "install_paths.h"
#include "journal.h"
#include "options.h"
#include "platform/result.h"

namespace setup {

platform::Status apply_worker(const std::filesystem::path& folder, const Options& options, bool remove);

// `program` is the running installer, copied as Uninstall.
platform::Status run_install(const InstallPaths& paths, const Options& options, const std::filesystem::path& program);

// An absolute path with a final name that is not "..", and not itself a symbolic link.
bool valid_install_folder(const std::filesystem::path& folder);

// The state file's temporary name while an install runs: "hydrel.hydrel-installing".
std::filesystem::path temporary_state_file(const std::filesystem::path& state_file);

// The uninstall key's values, in the order an install writes them.
std::vector<RunValue> uninstall_key_values(const InstallPaths& paths, bool desktop_link);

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
