#include "unrecorded_run.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

#include "app_image.h"
#include "install.h"
#include "install_location.h"
#include "install_paths.h"
#include "installer_files.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/trusted_path.h"
#include "run_value.h"
#include "shell/autostart.h"
#include "shell/desktop_entry.h"
#include "shortcuts.h"

namespace setup {
namespace {

namespace fs = std::filesystem;
namespace reg = platform::registry;

// Only a folder an install could have used: this installer's name for it, and out of other
// users' reach.
bool could_be_install_folder(const fs::path& folder) {
  return valid_install_folder(folder) && folder.filename() == "Hydrel" && platform::check_trusted_path(folder);
}

void add_folder(std::vector<fs::path>& folders, const fs::path& folder) {
  if (!could_be_install_folder(folder)) return;
  if (std::none_of(folders.begin(), folders.end(), [&](const fs::path& f) { return same_path(f, folder); }))
    folders.push_back(folder);
}

// The folder of the program an entry starts, when its arguments are the form ours have.
void add_entry_folder(std::vector<fs::path>& folders, const fs::path& entry, std::size_t args,
                      std::string_view program) {
  auto exec = shell::desktop_file_exec_args(entry);
  if (exec && exec->size() == args && fs::path(exec->front()).filename() == program)
    add_folder(folders, fs::path(exec->front()).parent_path());
}

std::vector<fs::path> install_folders(const InstallPaths& any) {
  std::vector<fs::path> folders;
  if (auto recorded = read_install_location(kUninstallKey)) add_folder(folders, *recorded);
  if (auto icon = reg::get_value(reg::Hive::CurrentUser, kUninstallKey, "DisplayIcon"); icon && icon->is_text())
    add_folder(folders, fs::path(icon->text).parent_path());
  add_entry_folder(folders, any.start_menu_link, 1, kProgramFile);
  add_entry_folder(folders, any.desktop_link, 1, kProgramFile);
  add_entry_folder(folders, any.uninstall_entry, 2, kUninstallerFile);
  add_entry_folder(folders, any.earlier_uninstall_entry(), 2, kUninstallerFile);
  if (auto autostart = shell::autostart_entry_path(std::string(kRunValueName)))
    add_entry_folder(folders, *autostart, 2, kProgramFile);
  if (auto run = read_run_value(kRunKey); run && run->starts_with('"')) {
    const std::size_t end = run->find('"', 1);
    if (end != std::string::npos) add_folder(folders, fs::path(run->substr(1, end - 1)).parent_path());
  }
  add_folder(folders, default_install_folder());
  return folders;
}

// Every value of ours the key has is the install's of this folder, whatever DesktopLink says.
bool key_is_the_folders(const InstallPaths& paths) {
  auto exists = reg::key_exists(reg::Hive::CurrentUser, paths.uninstall_key);
  if (!exists || !*exists) return false;
  const auto plain = uninstall_key_values(paths, false), linked = uninstall_key_values(paths, true);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    auto value = reg::get_value(reg::Hive::CurrentUser, paths.uninstall_key, plain[i].name);
    if (!value) {
      if (value.error() != reg::kNotFound) return false;
      continue;
    }
    if (!(*value == plain[i].value) && !(*value == linked[i].value)) return false;
  }
  return true;
}

struct TakeBack {
  std::vector<fs::path> left;
  bool removed_from_folder = false;

  // A file removed only while it holds exactly the bytes this installer writes there.
  void file(const fs::path& path, std::string_view bytes) {
    platform::remove_stale_temporaries(path);
    auto present = platform::something_at(path);
    if (!present || !*present) return;
    auto same = file_equals(path, bytes);
    if (platform::is_plain_file(path) && same && *same && remove_file_if_present(path)) {
      removed_from_folder = true;
      return;
    }
    left.push_back(path);
  }
  void entry(const fs::path& path, const std::optional<std::string>& ours) {
    platform::remove_stale_temporaries(path);
    if (ours && platform::read_file_bytes(path) == *ours) (void)remove_file_if_present(path);
  }
};

void take_back_folder(const InstallPaths& paths, const std::optional<std::string>& uninstaller, TakeBack& t) {
  t.removed_from_folder = false;
  t.file(paths.program(), embedded_app_image());
  t.file(paths.icon(), embedded_app_icon());
  if (uninstaller) t.file(paths.uninstaller(), *uninstaller);
  if (t.removed_from_folder) {
    std::error_code ignored;
    fs::remove(paths.folder, ignored);  // only when empty
  }
  // What starts a program this installer cannot call its own stays with it.
  if (platform::something_at(paths.program()).value_or(true)) return;
  for (const fs::path& link : {paths.desktop_link, paths.start_menu_link}) {
    auto ours = shortcut_if_ours(link, paths.program());
    t.entry(link, ours ? *ours : std::nullopt);
  }
  if (auto run = read_run_value(paths.run_key); run && *run == startup_command_line(paths.folder))
    (void)delete_run_value(paths);
  else
    (void)sync_startup_entry(paths);
  if (key_is_the_folders(paths)) (void)reg::delete_key(reg::Hive::CurrentUser, paths.uninstall_key);
  if (!reg::key_exists(reg::Hive::CurrentUser, paths.uninstall_key).value_or(true))
    for (auto& [entry, text] : uninstall_entries_if_ours(paths)) t.entry(entry, text);
}

}  // namespace

std::vector<fs::path> take_back_unrecorded_run(const fs::path& program) {
  auto any = install_paths(default_install_folder());
  if (!any) return {};
  auto bytes = platform::read_file_bytes(program);
  const std::optional<std::string> uninstaller = bytes ? std::optional(std::move(*bytes)) : std::nullopt;
  TakeBack t;
  for (const fs::path& folder : install_folders(*any)) {
    auto paths = install_paths(folder);
    if (paths) take_back_folder(*paths, uninstaller, t);
  }
  return t.left;
}

}  // namespace setup
