#include "install.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include "app_image.h"
#include "install_location.h"
#include "installer_files.h"
#include "installer_state.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"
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

platform::Status fault(std::string_view step) {
  if (const InstallFault& hook = fault_hook()) return hook(step);
  return {};
}

// What one run wrote, so that a failure can take it back.
struct Rollback {
  std::vector<fs::path> created_files;
  bool created_uninstall_key = false;
  bool created_uninstall_entry = false;
  bool wrote_run_value = false;
  bool folder_existed = false;
};

struct Prepared {
  const InstallPaths& paths;
  const Options& options;
  const fs::path& program;
  const nlohmann::json& document;
};

fs::path temporary_state_file(const fs::path& state_file) {
  fs::path temporary = state_file;
  return temporary.replace_extension("hydrel-installing");
}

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

platform::Status set_value(std::string_view key, std::string_view name, const reg::Value& value) {
  if (auto failed = fault(name); !failed) return failed;
  return reg::set_value(reg::Hive::CurrentUser, key, name, value);
}

platform::Status register_uninstall(const InstallPaths& paths, bool desktop_link, Rollback& record) {
  if (auto failed = fault("uninstall key"); !failed) return failed;
  auto exists = reg::key_exists(reg::Hive::CurrentUser, paths.uninstall_key);
  if (!exists) return platform::fail(exists.error());
  if (*exists) return platform::fail("Registration exists");
  if (auto created = reg::create_key(reg::Hive::CurrentUser, paths.uninstall_key); !created) return created;
  record.created_uninstall_key = true;
  const std::string uninstall_string = uninstall_command_line(paths.folder);
  const std::pair<const char*, reg::Value> values[] = {
      {"DisplayName", reg::Value::string("Hydrel")},
      {"DisplayVersion", reg::Value::string("0.1.0")},
      {"DisplayIcon", reg::Value::string(paths.program().string())},
      {"InstallLocation", reg::Value::string(paths.folder.string())},
      {"UninstallString", reg::Value::string(uninstall_string)},
      {"NoModify", reg::Value::number(1)},
      {"NoRepair", reg::Value::number(1)},
      {"DesktopLink", reg::Value::number(desktop_link ? 1 : 0)},
  };
  for (const auto& [name, value] : values)
    if (auto written = set_value(paths.uninstall_key, name, value); !written) return written;
  if (auto failed = fault("uninstall entry"); !failed) return failed;
  if (auto entry = create_uninstall_entry(paths.uninstall_entry, paths.folder); !entry) return entry;
  record.created_uninstall_entry = true;
  return {};
}

platform::Status install_steps(const Prepared& p, Rollback& record) {
  const InstallPaths& paths = p.paths;
  set_stage(32);
  if (auto w = write_created(record, "Hydrel", paths.program(), embedded_app_image(), 0755); !w) return w;
  auto self = platform::read_file_bytes(p.program);
  if (!self) return platform::fail(self.error());
  if (auto w = write_created(record, "Uninstall", paths.uninstaller(), *self, 0755); !w) return w;
  if (auto w = write_created(record, "icon", paths.icon(), embedded_app_icon(), 0644); !w) return w;
  set_stage(66);

  if (auto s = shortcut_created(record, "start menu shortcut", paths.start_menu_link, paths); !s) return s;
  if (p.options.shortcut)
    if (auto s = shortcut_created(record, "desktop shortcut", paths.desktop_link, paths); !s) return s;

  // The water history is the user's alone, as the application's own first save makes it.
  if (auto made = platform::make_private_folder_tree(paths.state_file.parent_path()); !made) return made;
  auto text = state_document_text(p.document);
  if (!text) return platform::fail(text.error());
  const fs::path temporary = temporary_state_file(paths.state_file);
  if (auto w = write_created(record, "state file", temporary, *text, 0600); !w) return w;

  if (auto r = register_uninstall(paths, p.options.shortcut, record); !r) return r;
  if (p.options.startup) {
    if (auto failed = fault("Run value"); !failed) return failed;
    // Marked before the autostart entry, so that a failed entry is taken back with the value.
    record.wrote_run_value = true;
    if (auto w = write_run_value(paths); !w) return w;
  }
  set_stage(92);

  if (auto failed = fault("rename"); !failed) return failed;
  if (std::rename(temporary.c_str(), paths.state_file.c_str()) != 0)
    return platform::fail(std::system_category().message(errno));
  return {};
}

void roll_back(const InstallPaths& paths, const Rollback& record) {
  if (record.created_uninstall_key) (void)reg::delete_key(reg::Hive::CurrentUser, paths.uninstall_key);
  if (record.created_uninstall_entry) (void)remove_file_if_present(paths.uninstall_entry);
  if (record.wrote_run_value) (void)delete_run_value(paths);
  for (auto it = record.created_files.rbegin(); it != record.created_files.rend(); ++it)
    (void)remove_file_if_present(*it);
  if (!record.folder_existed) {
    std::error_code ignored;
    fs::remove(paths.folder, ignored);  // only when empty
  }
}

// An absolute path with a final name that is not "..", and not itself a symbolic link.
bool valid_folder(const fs::path& folder) {
  if (!folder.is_absolute()) return false;
  fs::path last = folder;
  while (!last.empty() && last.filename().empty() && last != last.root_path()) last = last.parent_path();
  const fs::path name = last.filename();
  if (name.empty() || name == ".." || name == ".") return false;
  return !is_link(folder);
}

}  // namespace

void set_install_fault_for_testing(InstallFault hook) { fault_hook() = std::move(hook); }

platform::Status run_install(const InstallPaths& paths, const Options& options, const fs::path& program) {
  if (read_install_location(paths.uninstall_key)) return platform::fail("installed");
  if (!valid_folder(paths.folder) || options.goal < 3 || options.goal > 16 || options.delay < 15 ||
      options.delay > 180)
    return platform::fail("Invalid configuration");
  if (auto startable = check_entries_can_start(paths); !startable) return startable;

  std::error_code ec;
  if (fs::exists(fs::symlink_status(paths.folder, ec))) {
    fs::directory_iterator entries(paths.folder, ec);
    if (ec) return platform::fail(ec.message());
    if (entries != fs::directory_iterator()) return platform::fail("Folder not empty");
  }

  auto document = read_state_document(paths.state_file);
  if (!document) return platform::fail(document.error());
  auto seeded = seeded_state_document(std::move(*document), options);
  if (!seeded) return platform::fail(seeded.error());

  if (auto free = check_startup_free(paths); !free) return free;

  Rollback record;
  record.folder_existed = fs::exists(fs::symlink_status(paths.folder, ec));
  if (auto made = platform::make_folder_tree(paths.folder); !made) return made;

  if (auto done = install_steps(Prepared{paths, options, program, *seeded}, record); !done) {
    roll_back(paths, record);
    return done;
  }
  return {};
}

platform::Status apply_worker(const fs::path& folder, const Options& options, bool remove) {
  auto paths = install_paths(folder);
  if (!paths) return platform::fail(paths.error());
  auto program = platform::current_exe();
  if (!program) return platform::fail(program.error());
  if (remove) {
    auto installed = platform::read_file_bytes(paths->uninstaller());
    if (!installed) return platform::fail(installed.error());
    auto running = file_equals(*program, *installed);
    if (!running) return platform::fail(running.error());
    if (!*running) return platform::fail("Use the installed uninstaller");
    return run_uninstall(*paths, options.erase);
  }
  return run_install(*paths, options, *program);
}

}  // namespace setup
