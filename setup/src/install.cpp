/*
 * Installs the program as one run that ends whole or is taken back. run_install does its checks,
 * works out the bytes to write in a Prepared, and opens a journal with a RunRecord of them before
 * install_steps makes changes. Those steps note what they made in a Rollback, which roll_back
 * undoes when a step fails. For a run that was cut off, finish_or_take_back_install rebuilds the
 * Rollback from the RunRecord, by comparing digests and registry values, and uses the same
 * roll_back. apply_worker is the entry that picks between installing and removing.
 */
#include "install.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>
#include <vector>

#include "app_image.h"
#include "folder_trust.h"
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
#include "state_document.h"
#include "uninstall.h"

namespace setup {
namespace {

namespace fs = std::filesystem;
namespace reg = platform::registry;

InstallFault& fault_hook() {
  static InstallFault hook;
  return hook;
}

}  // namespace

// Called just ahead of a change with that step's name, so a failure from the hook takes the same
// way out as a real one. With no hook set it succeeds.
platform::Status fault(std::string_view step) {
  if (const InstallFault& hook = fault_hook()) return hook(step);
  return {};
}

namespace {

// What one run wrote, so that a failure can take it back.
struct Rollback {
  // In order of creation; roll_back goes through it backwards.
  std::vector<fs::path> created_files;
  bool created_uninstall_key = false;
  bool wrote_run_value = false;
  // Has to be read before the folder is made. When true, roll_back leaves the folder in place even
  // if it ends up empty.
  bool folder_existed = false;
};

// Every byte the run will write, worked out before its first change so that its record can name it.
struct Prepared {
  // References, so a Prepared must not outlive the arguments of run_install.
  const InstallPaths& paths;
  const Options& options;
  std::string uninstaller;  // the running program's bytes
  std::string shortcut;
  std::string uninstall_entry;
  std::string state_text;
  std::vector<RunValue> key_values;
  // Empty when startup was not chosen; install_steps then leaves the Run value alone.
  std::optional<std::string> run_value;
};

// The path is noted after the write succeeded, so roll_back does not touch a file that this call
// could not write. Clearing up a half-written one is therefore up to write_file_or_remove.
platform::Status write_created(Rollback& record, std::string_view step, const fs::path& path, std::string_view bytes,
                               unsigned mode) {
  if (auto failed = fault(step); !failed) return failed;
  if (auto written = write_file_or_remove(path, bytes, mode); !written) return written;
  record.created_files.push_back(path);
  return {};
}

platform::Status shortcut_created(Rollback& record, std::string_view step, const fs::path& link,
                                  const InstallPaths& paths) {
  if (auto failed = fault(step); !failed) return failed;
  if (auto made = create_shortcut(link, paths.program(), paths.icon()); !made) return made;
  record.created_files.push_back(link);
  return {};
}

// The value's own name is the step name, so a test can fail the key halfway, for example at
// "NoModify" with five values already written.
platform::Status set_value(std::string_view key, const RunValue& v) {
  if (auto failed = fault(v.name); !failed) return failed;
  return reg::set_value(reg::Hive::CurrentUser, key, v.name, v.value);
}

}  // namespace

// Stays in the state file's folder, so the final rename does not cross file systems: "state.json"
// would become "state.hydrel-installing". The record and install_steps both take the name from
// here and must agree on it.
fs::path temporary_state_file(const fs::path& state_file) {
  fs::path temporary = state_file;
  return temporary.replace_extension("hydrel-installing");
}

// Both written to the key and kept in the run's record, where key_is_the_runs compares them one by
// one. A value written to the key by other means would escape that comparison.
std::vector<RunValue> uninstall_key_values(const InstallPaths& paths, bool desktop_link) {
  return {
      {"DisplayName", reg::Value::string("Hydrel")},
      {"DisplayVersion", reg::Value::string("0.1.0")},
      {"DisplayIcon", reg::Value::string(paths.program().string())},
      {"InstallLocation", reg::Value::string(paths.folder.string())},
      {"UninstallString", reg::Value::string(uninstall_command_line(paths.folder))},
      {"NoModify", reg::Value::number(1)},
      {"NoRepair", reg::Value::number(1)},
      {"DesktopLink", reg::Value::number(desktop_link ? 1 : 0)},
  };
}

bool valid_install_folder(const fs::path& folder) {
  if (!folder.is_absolute()) return false;
  // A trailing slash gives an empty filename, so "/opt/Hydrel/" is cut back to "/opt/Hydrel"
  // before its last part is judged. "/" stops the loop as the root path, keeps an empty name and
  // is refused.
  fs::path last = folder;
  while (!last.empty() && last.filename().empty() && last != last.root_path()) last = last.parent_path();
  const fs::path name = last.filename();
  if (name.empty() || name == ".." || name == ".") return false;
  return !is_link(folder);
}

namespace {

// An existing key ends the step before created_uninstall_key is set. That order matters because
// roll_back deletes the key as a whole, and would otherwise delete one that this run did not make.
platform::Status register_uninstall(const Prepared& p, Rollback& record) {
  const InstallPaths& paths = p.paths;
  if (auto failed = fault("uninstall key"); !failed) return failed;
  auto exists = reg::key_exists(reg::Hive::CurrentUser, paths.uninstall_key);
  if (!exists) return platform::fail(exists.error());
  if (*exists) return platform::fail("Registration exists");
  if (auto created = reg::create_key(reg::Hive::CurrentUser, paths.uninstall_key); !created) return created;
  // Set before the values are written, so that a failure at any of them takes the key away again.
  record.created_uninstall_key = true;
  for (const RunValue& v : p.key_values)
    if (auto written = set_value(paths.uninstall_key, v); !written) return written;
  if (auto failed = fault("uninstall entry"); !failed) return failed;
  if (auto entry = create_uninstall_entry(paths.uninstall_entry, paths.folder); !entry) return entry;
  record.created_files.push_back(paths.uninstall_entry);
  return {};
}

// The order is part of the recovery rule: the state text waits under its temporary name while the
// rest is made, and the rename comes last. finish_or_take_back_install reads a missing temporary
// file together with a complete key as a finished run, so the key must not be written before the
// temporary file.
platform::Status install_steps(const Prepared& p, Rollback& record) {
  const InstallPaths& paths = p.paths;
  set_stage(32);
  if (auto w = write_created(record, "Hydrel", paths.program(), embedded_app_image(), 0755); !w) return w;
  if (auto w = write_created(record, "Uninstall", paths.uninstaller(), p.uninstaller, 0755); !w) return w;
  if (auto w = write_created(record, "icon", paths.icon(), embedded_app_icon(), 0644); !w) return w;
  set_stage(66);

  if (auto s = shortcut_created(record, "start menu shortcut", paths.start_menu_link, paths); !s) return s;
  if (p.options.shortcut)
    if (auto s = shortcut_created(record, "desktop shortcut", paths.desktop_link, paths); !s) return s;

  // The water history is the user's alone, as the application's own first save makes it.
  if (auto made = platform::make_private_folder_tree(paths.state_file.parent_path()); !made) return made;
  const fs::path temporary = temporary_state_file(paths.state_file);
  if (auto w = write_created(record, "state file", temporary, p.state_text, 0600); !w) return w;

  if (auto r = register_uninstall(p, record); !r) return r;
  if (p.run_value) {
    if (auto failed = fault("Run value"); !failed) return failed;
    // Marked before the autostart entry, so that a failed entry is taken back with the value.
    record.wrote_run_value = true;
    if (auto w = write_run_value(paths); !w) return w;
  }
  set_stage(92);

  if (auto failed = fault("rename"); !failed) return failed;
  // Replaces an existing state file in one step. Nothing after it in this function can fail, which
  // matters because roll_back has no copy of the old state to put back.
  if (std::rename(temporary.c_str(), paths.state_file.c_str()) != 0)
    return platform::fail(std::system_category().message(errno));
  return {};
}

// Results are ignored so that one failed removal does not stop the others. The folder comes last
// because it can go only once the files in it are gone. The key goes first, so a take-back that is
// itself cut off after that does not look like a whole installation.
void roll_back(const InstallPaths& paths, const Rollback& record) {
  if (record.created_uninstall_key) (void)reg::delete_key(reg::Hive::CurrentUser, paths.uninstall_key);
  if (record.wrote_run_value) (void)delete_run_value(paths);
  for (auto it = record.created_files.rbegin(); it != record.created_files.rend(); ++it)
    (void)remove_file_if_present(*it);
  if (!record.folder_existed) {
    std::error_code ignored;
    fs::remove(paths.folder, ignored);  // only when empty
  }
}

// Must list every file install_steps can create, with the digest of the same bytes. A file added
// there but not here would stay behind after a run that was cut off.
RunRecord install_record(const Prepared& p, bool folder_existed, bool key_exists) {
  const InstallPaths& paths = p.paths;
  RunRecord r;
  r.kind = RunRecord::Kind::Install;
  r.folder = paths.folder;
  r.folder_existed = folder_existed;
  auto file = [&](const fs::path& path, std::string_view bytes) { r.files.push_back({path, sha256_of(bytes)}); };
  file(paths.program(), embedded_app_image());
  file(paths.uninstaller(), p.uninstaller);
  file(paths.icon(), embedded_app_icon());
  // The shortcut text must equal what create_shortcut puts in the file, byte for byte; otherwise
  // the digest does not match and recovery leaves the link where it is. The same holds for the
  // uninstall entry below.
  file(paths.start_menu_link, p.shortcut);
  if (p.options.shortcut) file(paths.desktop_link, p.shortcut);
  r.state_temporary = temporary_state_file(paths.state_file);
  // The temporary file is listed but the final state file is not, so taking a run back does not
  // delete the user's state.
  file(r.state_temporary, p.state_text);
  file(paths.uninstall_entry, p.uninstall_entry);
  r.uninstall_key = paths.uninstall_key;
  // With a key already there this is false, and key_is_the_runs then refuses to claim it, whatever
  // it holds.
  r.creates_key = !key_exists;
  r.key_values = p.key_values;
  r.run_key = paths.run_key;
  r.run_value = p.run_value;
  return r;
}

// Whether the key holds what the run wrote: every value it has of the run's is the run's own; with
// `whole`, it has all of them.
bool key_is_the_runs(const RunRecord& r, bool whole) {
  if (!r.creates_key) return false;
  auto exists = reg::key_exists(reg::Hive::CurrentUser, r.uninstall_key);
  if (!exists || !*exists) return false;
  for (const RunValue& v : r.key_values) {
    auto value = reg::get_value(reg::Hive::CurrentUser, r.uninstall_key, v.name);
    // If a run stopped after DisplayName and DisplayVersion, the other six values are not found:
    // accepted without `whole`, refused with it. A different value, or a read error other than not
    // found, means the key is not the run's in both cases.
    if (value ? !(*value == v.value) : (whole || value.error() != reg::kNotFound)) return false;
  }
  return true;
}

platform::Status check_folder_empty(const fs::path& folder) {
  std::error_code ec;
  // The status of the link itself is taken, so a link without a target counts as existing and then
  // fails to open below, instead of passing as a missing folder.
  if (!fs::exists(fs::symlink_status(folder, ec))) return {};
  fs::directory_iterator entries(folder, ec);
  if (ec) return platform::fail(ec.message());
  if (entries != fs::directory_iterator()) return platform::fail("Folder not empty");
  return {};
}

// Once the run's record holds the name no other run can begin; one that ended just before may have
// done what this one was about to do.
platform::Status check_still_free(const InstallPaths& paths) {
  if (read_install_location(paths.uninstall_key)) return platform::fail("installed");
  if (auto empty = check_folder_empty(paths.folder); !empty) return empty;
  return check_startup_free(paths);
}

}  // namespace

void set_install_fault_for_testing(InstallFault hook) { fault_hook() = std::move(hook); }

// `program` is the running program's file; its bytes become the installed uninstaller. Checks that
// can refuse the run come before the journal where possible, so that a refusal there has nothing
// to take back.
platform::Status run_install(const InstallPaths& paths, const Options& options, const fs::path& program) {
  if (read_install_location(paths.uninstall_key)) return platform::fail("installed");
  // Both ranges include their ends: a goal of 3 or 16 and a delay of 15 or 180 are accepted.
  if (!valid_install_folder(paths.folder) || options.goal < 3 || options.goal > 16 || options.delay < 15 ||
      options.delay > 180)
    return platform::fail("Invalid configuration");
  if (auto trusted = check_folders_trusted(paths); !trusted) return trusted;
  if (auto startable = check_entries_can_start(paths); !startable) return startable;

  if (auto left = check_nothing_left_unproven(); !left) return left;
  if (auto empty = check_folder_empty(paths.folder); !empty) return empty;

  // An existing state document that cannot be read ends the run here, before the rename could
  // replace it.
  auto document = read_state_document(paths.state_file);
  if (!document) return platform::fail(document.error());
  auto seeded = seeded_state_document(std::move(*document), options);
  if (!seeded) return platform::fail(seeded.error());

  if (auto free = check_startup_free(paths); !free) return free;

  // Read once into memory, so the digest in the record and the uninstaller written later come from
  // the same bytes.
  auto self = platform::read_file_bytes(program);
  if (!self) return platform::fail(self.error());
  auto text = state_document_text(*seeded);
  if (!text) return platform::fail(text.error());
  auto key_exists = reg::key_exists(reg::Hive::CurrentUser, paths.uninstall_key);
  if (!key_exists) return platform::fail(key_exists.error());
  const Prepared prepared{paths,
                          options,
                          std::move(*self),
                          shortcut_entry_text(paths.program(), paths.icon()),
                          uninstall_entry_text(paths.folder),
                          std::move(*text),
                          uninstall_key_values(paths, options.shortcut),
                          options.startup ? std::optional(startup_command_line(paths.folder)) : std::nullopt};

  Rollback record;
  std::error_code ec;
  // Taken before make_folder_tree, and kept in both the Rollback and the record, so that either
  // way of taking back treats the folder alike.
  record.folder_existed = fs::exists(fs::symlink_status(paths.folder, ec));
  auto journal = Journal::begin(install_record(prepared, record.folder_existed, *key_exists), ended_runs(program));
  if (!journal) return platform::fail(journal.error());
  // Nothing has been installed yet, so closing the journal is enough.
  if (auto free = check_still_free(paths); !free) {
    journal->end();
    return free;
  }
  platform::Status done = platform::make_folder_tree(paths.folder, 0755);
  if (done) done = install_steps(prepared, record);
  // Runs before the journal ends, so that a stop in the middle of taking back still leaves the
  // record to go by.
  if (!done) roll_back(paths, record);
  // Comes after the decision to roll back: a fault here reports a failure while the installation
  // stays in place.
  if (done) done = fault("done");
  journal->end();
  return done;
}

void finish_or_take_back_install(const RunRecord& r) {
  // Only the rename of the state file was left: the installation is whole.
  std::error_code ec;
  // A missing temporary file alone proves nothing, since a run stopped before writing it has none
  // either. The complete key, and the Run value if one was planned, show that the run had got past
  // that point.
  if (!fs::exists(fs::symlink_status(r.state_temporary, ec)) && key_is_the_runs(r, true) &&
      (!r.run_value || read_run_value(r.run_key) == r.run_value))
    return;

  Rollback record;
  // Without `whole`, because the run may have stopped between two values.
  record.created_uninstall_key = key_is_the_runs(r, false);
  record.wrote_run_value = r.run_value && read_run_value(r.run_key) == r.run_value;
  for (const RunFile& f : r.files) {
    platform::remove_stale_temporaries(f.path, r.writer);
    // A file changed since the run no longer has its digest and is left alone. The record keeps
    // creation order, so roll_back still removes the last one first.
    if (file_has_digest(f.path, f.sha256)) record.created_files.push_back(f.path);
  }
  record.folder_existed = r.folder_existed;
  // Filled just as far as the calls below need; if roll_back comes to use another path, it has to
  // be set here too.
  InstallPaths paths;
  paths.folder = r.folder;
  paths.uninstall_key = r.uninstall_key;
  paths.run_key = r.run_key;
  roll_back(paths, record);
  if (r.run_value && !record.wrote_run_value) (void)sync_startup_entry(paths);
}

platform::Status apply_worker(const fs::path& folder, const Options& options, bool remove) {
  auto paths = install_paths(folder);
  if (!paths) return platform::fail(paths.error());
  auto program = platform::current_exe();
  if (!program) return platform::fail(program.error());
  if (remove) {
    auto installed = platform::read_file_bytes(paths->uninstaller());
    if (!installed) return platform::fail(installed.error());
    // Compared by content and not by path, so a copy of the uninstaller running from another
    // folder is accepted, while a program with different bytes is turned away.
    auto running = file_equals(*program, *installed);
    if (!running) return platform::fail(running.error());
    if (!*running) return platform::fail("Use the installed uninstaller");
    return run_uninstall(*paths, options.erase);
  }
  return run_install(*paths, options, *program);
}

}  // namespace setup
