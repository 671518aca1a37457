#include "shortcuts.h"

#include <functional>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "install_location.h"
#include "installer_files.h"
#include "platform/files.h"
#include "shell/desktop_entry.h"

namespace setup {
namespace {

constexpr std::string_view kUninstallArgument = "--uninstall";

std::string entry_text(const std::string& name, const std::vector<std::string>& exec, const std::filesystem::path& icon) {
  return "[Desktop Entry]\nType=Application\nName=" + shell::desktop_string_value(name) +
         "\nExec=" + shell::desktop_exec_value(exec) + "\nIcon=" + shell::desktop_string_value(icon.string()) + "\n";
}

// Menus and desktops show an entry only from a folder that exists; it stays afterwards, private
// to the user as the state file's folder is.
platform::Status write_entry(const std::filesystem::path& path, const std::string& text, unsigned mode) {
  if (auto made = platform::make_private_folder_tree(path.parent_path()); !made) return made;
  return write_file_or_remove(path, text, mode);
}

// The entry's bytes when it is a plain file whose whole argument list, as a desktop runs it, is
// one that `runs` accepts.
platform::Result<std::optional<std::string>> entry_if(const std::filesystem::path& entry,
                                                     const std::function<bool(const std::vector<std::string>&)>& runs) {
  auto present = platform::something_at(entry);
  if (!present) return platform::fail(present.error());
  if (!*present || !platform::is_plain_file(entry)) return std::nullopt;
  auto text = platform::read_file_bytes(entry);
  if (!text) return std::nullopt;
  auto args = shell::desktop_entry_exec_args(*text);
  if (!args || !runs(*args)) return std::nullopt;
  return std::move(*text);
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
  auto present = platform::something_at(link);
  if (!present) return platform::fail(present.error());
  if (*present) return platform::fail("Shortcut already exists");
  // A desktop shows a launcher only when it may be run.
  return write_entry(link, shortcut_entry_text(target, icon), 0755);
}

platform::Result<std::optional<std::string>> shortcut_if_ours(const std::filesystem::path& link,
                                                              const std::filesystem::path& target) {
  return entry_if(link, [&](const std::vector<std::string>& args) {
    return args.size() == 1 && same_path(args[0], target);
  });
}

platform::Status create_uninstall_entry(const std::filesystem::path& entry, const std::filesystem::path& folder) {
  return write_entry(entry, uninstall_entry_text(folder), 0644);
}

std::vector<std::pair<std::filesystem::path, std::string>> uninstall_entries_if_ours(const InstallPaths& paths) {
  std::vector<std::pair<std::filesystem::path, std::string>> ours;
  auto runs_uninstaller = [&](const std::vector<std::string>& args) {
    return args.size() == 2 && same_path(args[0], paths.uninstaller()) && args[1] == kUninstallArgument;
  };
  for (const auto& entry : {paths.uninstall_entry, paths.earlier_uninstall_entry()})
    if (auto text = entry_if(entry, runs_uninstaller); text && *text) ours.emplace_back(entry, std::move(**text));
  return ours;
}

}  // namespace setup
