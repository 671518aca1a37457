#include "shortcuts.h"

#include <sys/stat.h>

#include <system_error>

#include "app_image.h"
#include "install_location.h"
#include "installer_files.h"
#include "platform/files.h"
#include "shell/desktop_entry.h"

namespace setup {
namespace {

constexpr std::string_view kUninstallArgument = "--uninstall";
// Before GLib's object path rules were met (a '-' in a dotted name); uninstalls still look for it.
constexpr std::string_view kEarlierUninstallEntry = "app.hydrel.desktop-uninstall.desktop";

std::string entry_text(const std::string& name, const std::vector<std::string>& exec, const std::filesystem::path& icon) {
  return "[Desktop Entry]\nType=Application\nName=" + shell::desktop_string_value(name) +
         "\nExec=" + shell::desktop_exec_value(exec) + "\nIcon=" + shell::desktop_string_value(icon.string()) + "\n";
}

// Menus and desktops show an entry only from a folder that exists; it stays afterwards, as the
// state file's folder does.
platform::Status write_entry(const std::filesystem::path& path, const std::string& text, unsigned mode) {
  if (auto made = platform::make_folder_tree(path.parent_path()); !made) return made;
  return write_file_or_remove(path, text, mode);
}

bool runs_uninstaller(const std::filesystem::path& entry, const std::filesystem::path& folder) {
  auto args = shell::desktop_file_exec_args(entry);
  InstallPaths paths;
  paths.folder = folder;
  return args && args->size() == 2 && same_path((*args)[0], paths.uninstaller()) && (*args)[1] == kUninstallArgument;
}

}  // namespace

std::string shortcut_entry_text(const std::filesystem::path& target, const std::filesystem::path& icon) {
  return entry_text("Hydrel", {target.string()}, icon);
}

std::string uninstall_entry_text(const std::filesystem::path& folder) {
  InstallPaths paths;
  paths.folder = folder;
  return entry_text("Uninstall Hydrel", {paths.uninstaller().string(), std::string(kUninstallArgument)}, paths.icon());
}

platform::Status check_entries_can_start(const InstallPaths& paths) {
  // Both programs live in the folder, so its path decides for both.
  return shell::desktop_entry_can_start(paths.program());
}

platform::Status create_shortcut(const std::filesystem::path& link, const std::filesystem::path& target,
                                 const std::filesystem::path& icon) {
  auto present = shell::something_at(link);
  if (!present) return platform::fail(present.error());
  if (*present) return platform::fail("Shortcut already exists");
  // A desktop shows a launcher only when it may be run.
  return write_entry(link, shortcut_entry_text(target, icon), 0755);
}

platform::Status remove_shortcut_if_ours(const std::filesystem::path& link, const std::filesystem::path& target) {
  auto present = shell::something_at(link);
  if (!present) return platform::fail(present.error());
  if (!*present) return {};
  auto args = shell::desktop_file_exec_args(link);
  if (!args || !same_path((*args)[0], target)) return {};
  return remove_file_if_present(link);
}

platform::Status create_uninstall_entry(const std::filesystem::path& entry, const std::filesystem::path& folder) {
  return write_entry(entry, uninstall_entry_text(folder), 0644);
}

platform::Status remove_uninstall_entry_if_ours(const InstallPaths& paths) {
  for (const auto& entry : {paths.uninstall_entry, paths.uninstall_entry.parent_path() / kEarlierUninstallEntry})
    if (runs_uninstaller(entry, paths.folder))
      if (auto removed = remove_file_if_present(entry); !removed) return removed;
  return {};
}

platform::Status remove_icon_if_ours(const std::filesystem::path& icon) {
  auto present = shell::something_at(icon);
  if (!present) return platform::fail(present.error());
  struct stat st {};
  if (!*present || ::lstat(icon.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  auto same = file_equals(icon, embedded_app_icon());
  if (!same || !*same) return {};
  return remove_file_if_present(icon);
}

}  // namespace setup
