/*
 * Derives from one install folder the places and command lines that an installation uses. The
 * program, uninstaller and icon lie inside that folder, while the links, menu entry and state file
 * come from the user's desktop and data folders. Nothing here creates or checks a file.
 */
#include "install_paths.h"

#include "install_location.h"
#include "platform/fatal.h"
#include "platform/paths.h"

namespace setup {
namespace {

constexpr const char* kAppIdentifier = "app.hydrel.desktop";
// Both links share this name, so only their parent folders tell them apart.
constexpr const char* kShortcutFile = "Hydrel.desktop";

std::filesystem::path data_folder(const std::string& below) {
  auto folder = platform::app_data_dir(below);
  if (!folder) platform::fatal_stop("unknown path: the user's data folder: " + folder.error());
  return *folder;
}

}  // namespace

std::filesystem::path InstallPaths::program() const { return folder / kProgramFile; }
std::filesystem::path InstallPaths::uninstaller() const { return folder / kUninstallerFile; }
std::filesystem::path InstallPaths::icon() const { return folder / "Hydrel.png"; }
// Built from the current entry's parent, so uninstall_entry must be set first.
std::filesystem::path InstallPaths::earlier_uninstall_entry() const {
  // Before GLib's object path rules were met (a '-' in a dotted name).
  return uninstall_entry.parent_path() / "app.hydrel.desktop-uninstall.desktop";
}

platform::Result<InstallPaths> install_paths(const std::filesystem::path& folder) {
  auto programs = platform::app_data_dir("applications");
  if (!programs) return platform::fail(programs.error());
  auto desktop = platform::desktop_dir();
  if (!desktop) return platform::fail("Desktop");
  InstallPaths paths;
  paths.folder = folder;
  paths.desktop_link = *desktop / kShortcutFile;
  paths.start_menu_link = *programs / kShortcutFile;
  // No '-' in a dotted name: launchers take such a name for a bus name and derive an object path.
  paths.uninstall_entry = *programs / (std::string(kAppIdentifier) + "_uninstall.desktop");
  // Unlike the two lookups above, which return an error, this one ends the process when the data
  // folder is unknown.
  paths.state_file = state_file_path();
  paths.uninstall_key = kUninstallKey;
  paths.run_key = kRunKey;
  return paths;
}

std::filesystem::path state_file_path() { return data_folder(kAppIdentifier) / "hydrel.json"; }

std::filesystem::path default_install_folder() { return data_folder("Programs") / "Hydrel"; }

// The quotes keep a folder with spaces in one argument: /opt/My Apps gives "/opt/My Apps/Hydrel"
// --background.
std::string startup_command_line(const std::filesystem::path& folder) {
  return "\"" + (folder / kProgramFile).string() + "\" --background";
}

std::string uninstall_command_line(const std::filesystem::path& folder) {
  return "\"" + (folder / kUninstallerFile).string() + "\" --uninstall";
}

}  // namespace setup
