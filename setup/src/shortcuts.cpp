#include "shortcuts.h"

#include <system_error>

#include "install_location.h"
#include "installer_files.h"
#include "platform/files.h"
#include "shell/desktop_entry.h"

namespace setup {
namespace {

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

}  // namespace

platform::Status create_shortcut(const std::filesystem::path& link, const std::filesystem::path& target,
                                 const std::filesystem::path& icon) {
  std::error_code ec;
  const bool present = std::filesystem::exists(std::filesystem::symlink_status(link, ec));
  if (ec && ec != std::errc::no_such_file_or_directory) return platform::fail(ec.message());
  if (present) return platform::fail("Shortcut already exists");
  // A desktop shows a launcher only when it may be run.
  return write_entry(link, shortcut_text(target, icon), 0755);
}

std::string shortcut_text(const std::filesystem::path& target, const std::filesystem::path& icon) {
  return entry_text("Hydrel", {target.string()}, icon);
}

std::string uninstall_entry_text(const std::string& uninstall_string, const std::filesystem::path& icon) {
  return entry_text("Uninstall Hydrel", shell::split_command_line(uninstall_string), icon);
}

platform::Result<std::optional<std::string>> shortcut_if_ours(const std::filesystem::path& link,
                                                              const std::filesystem::path& target) {
  std::error_code ec;
  auto status = std::filesystem::symlink_status(link, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return platform::fail(ec.message());
  if (!std::filesystem::exists(status)) return std::nullopt;
  auto text = platform::read_file_bytes(link);
  if (!text) return std::nullopt;
  auto exec = shell::desktop_entry_value(*text, "Exec");
  auto args = exec ? shell::desktop_exec_args(*exec) : std::nullopt;
  if (!args || !same_path((*args)[0], target)) return std::nullopt;
  return std::move(*text);
}

platform::Status create_uninstall_entry(const std::filesystem::path& entry, const std::string& uninstall_string,
                                        const std::filesystem::path& icon) {
  return write_entry(entry, uninstall_entry_text(uninstall_string, icon), 0644);
}

}  // namespace setup
