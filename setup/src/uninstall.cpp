#include "uninstall.h"

#include <optional>
#include <system_error>
#include <vector>

#include "app_image.h"
#include "install.h"
#include "install_location.h"
#include "installer_files.h"
#include "installer_state.h"
#include "journal.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "recovery.h"
#include "run_value.h"
#include "shortcuts.h"

namespace setup {
namespace {

namespace fs = std::filesystem;
namespace reg = platform::registry;

platform::Status registered_here(const InstallPaths& paths) {
  auto recorded = read_install_location(paths.uninstall_key);
  // A damaged hive hides any record, so its own text says more than "Not registered".
  if (!recorded && reg::is_damaged_hive_error(reg::Hive::CurrentUser, recorded.error()))
    return platform::fail(recorded.error());
  if (recorded && same_path(*recorded, paths.folder) && !is_link(paths.folder)) return {};
  return platform::fail("Not registered");
}

// The installed program must be the one this uninstaller carries, and not running.
platform::Status program_is_ours_and_idle(const fs::path& program) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(program, ec))) return {};
  auto same = file_equals(program, embedded_app_image());
  if (!same) return platform::fail(same.error());
  if (!*same) return platform::fail("Different version");
  // A running program refuses to be opened for writing (ETXTBSY).
  if (!platform::probe_open_for_writing(program)) return platform::fail("running");
  return {};
}

platform::Result<std::uint32_t> read_desktop_link(const InstallPaths& paths) {
  auto value = reg::get_value(reg::Hive::CurrentUser, paths.uninstall_key, "DesktopLink");
  if (!value) return platform::fail(value.error());
  if (value->type != reg::Type::Dword) return platform::fail("The data type of DesktopLink is not supported.");
  return value->dword;
}

// The Run value, when it is one of the two forms that start the installed program.
std::optional<std::string> run_value_if_ours(const InstallPaths& paths) {
  auto text = read_run_value(paths.run_key);
  if (!text || !is_installed_run_value(paths.folder, *text)) return std::nullopt;
  return text;
}

bool absent(const fs::path& path) { return platform::something_at(path) == false; }

// A file the uninstall removes, as it finds it now; nothing when it is not there.
platform::Result<std::optional<RunFile>> found_file(const fs::path& path) {
  auto bytes = platform::read_file_bytes(path);
  if (!bytes) {
    if (absent(path)) return std::nullopt;
    return platform::fail(bytes.error());
  }
  return RunFile{path, sha256_of(*bytes)};
}

// Removes the file only while it still holds the bytes the uninstall judged its own.
platform::Status remove_if_unchanged(const RunFile& file) {
  if (file.path.empty()) return {};
  if (auto failed = fault("remove " + file.path.filename().string()); !failed) return failed;
  auto bytes = platform::read_file_bytes(file.path);
  if (!bytes) {
    if (absent(file.path)) return {};
    return platform::fail(bytes.error());
  }
  if (sha256_of(*bytes) != file.sha256) return {};
  return remove_file_if_present(file.path);
}

platform::Result<RunRecord> uninstall_record(const InstallPaths& paths, bool erase) {
  RunRecord r;
  r.kind = RunRecord::Kind::Uninstall;
  r.folder = paths.folder;
  r.uninstall_key = paths.uninstall_key;
  r.run_key = paths.run_key;

  auto desktop_link = read_desktop_link(paths);
  if (!desktop_link) return platform::fail(desktop_link.error());
  std::vector<fs::path> links;
  if (*desktop_link == 1) links.push_back(paths.desktop_link);
  links.push_back(paths.start_menu_link);
  for (const fs::path& link : links) {
    auto ours = shortcut_if_ours(link, paths.program());
    if (!ours) return platform::fail(ours.error());
    if (*ours) r.links.push_back({link, sha256_of(**ours)});
  }
  r.run_value = run_value_if_ours(paths);

  // The icon only while it is the one this uninstaller carries; a file the user put there stays.
  const std::string icon = sha256_of(embedded_app_icon());
  // The program was found to be the one this uninstaller carries.
  if (!absent(paths.program())) r.files.push_back({paths.program(), sha256_of(embedded_app_image())});
  std::vector<fs::path> files{paths.icon()};
  if (erase) files.push_back(paths.state_file);
  for (const fs::path& path : files) {
    auto found = found_file(path);
    if (!found) return platform::fail(found.error());
    if (*found && (path != paths.icon() || ((*found)->sha256 == icon && platform::is_plain_file(path)))) r.files.push_back(**found);
  }
  auto uninstaller = found_file(paths.uninstaller());
  if (!uninstaller) return platform::fail(uninstaller.error());
  if (*uninstaller) r.uninstaller = **uninstaller;
  // The menu entry only while it starts this installation's uninstaller.
  for (auto& [entry, text] : uninstall_entries_if_ours(paths)) r.entries.push_back({entry, sha256_of(text)});
  return r;
}

// The removing steps, in the order that keeps the registration until the last file is gone.
platform::Status remove_recorded(const RunRecord& r, bool report_stages) {
  for (const RunFile& link : r.links)
    if (auto removed = remove_if_unchanged(link); !removed) return removed;
  if (r.run_value) {
    InstallPaths paths;
    paths.folder = r.folder;
    paths.run_key = r.run_key;
    if (read_run_value(r.run_key) == r.run_value) {
      if (auto failed = fault("remove Run value"); !failed) return failed;
      if (auto removed = delete_run_value(paths); !removed) return removed;
    } else if (auto synced = sync_startup_entry(paths); !synced) {
      return synced;
    }
  }
  if (report_stages) set_stage(66);

  for (const RunFile& file : r.files)
    if (auto removed = remove_if_unchanged(file); !removed) return removed;
  if (report_stages) set_stage(92);

  if (auto removed = remove_if_unchanged(r.uninstaller); !removed) return removed;
  std::error_code ignored;
  fs::remove(r.folder, ignored);  // stays when the user keeps files in it
  if (auto failed = fault("delete uninstall key"); !failed) return failed;
  if (auto recorded = read_install_location(r.uninstall_key); recorded && same_path(*recorded, r.folder))
    if (auto deleted = reg::delete_key(reg::Hive::CurrentUser, r.uninstall_key);
        !deleted && deleted.error() != reg::kNotFound)
      return deleted;
  for (const RunFile& entry : r.entries)
    if (auto removed = remove_if_unchanged(entry); !removed) return removed;
  return {};
}

}  // namespace

bool is_installed_run_value(const fs::path& folder, const std::string& text) {
  return text == startup_command_line(folder) || text == (folder / kProgramFile).string() + " --background";
}

platform::Status run_uninstall(const InstallPaths& paths, bool erase) {
  if (auto here = registered_here(paths); !here) return here;
  if (auto idle = program_is_ours_and_idle(paths.program()); !idle) return idle;
  set_stage(32);

  if (auto exists = reg::key_exists(reg::Hive::CurrentUser, paths.uninstall_key); !exists || !*exists)
    return platform::fail(exists ? std::string(reg::kNotFound) : exists.error());
  auto record = uninstall_record(paths, erase);
  if (!record) return platform::fail(record.error());
  auto journal = Journal::begin(*record, ended_runs(platform::current_exe().value_or(fs::path())));
  if (!journal) return platform::fail(journal.error());
  // Another uninstall may have ended just before this one's record took the name.
  platform::Status done = registered_here(paths);
  if (done) done = remove_recorded(*record, true);
  if (done) done = fault("done");
  journal->end();
  return done;
}

void finish_uninstall(const RunRecord& record) { (void)remove_recorded(record, false); }

}  // namespace setup
