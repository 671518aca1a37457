#pragma once
// Where one installation's pieces live, and the texts derived from them.
#include <filesystem>
#include <string>

#include "platform/result.h"

namespace setup {

struct InstallPaths {
  std::filesystem::path folder;
  std::filesystem::path desktop_link;     // Hydrel.desktop in the desktop folder
  std::filesystem::path start_menu_link;  // Hydrel.desktop in $XDG_DATA_HOME/applications
  std::filesystem::path uninstall_entry;  // the menu entry that mirrors the uninstall key
  std::filesystem::path state_file;
  std::string uninstall_key;
  std::string run_key;

  std::filesystem::path program() const;      // Hydrel
  std::filesystem::path uninstaller() const;  // Uninstall
  std::filesystem::path icon() const;         // Hydrel.png, the shortcuts' icon
  // The uninstall entry under the name earlier installs gave it; uninstalls still look for it.
  std::filesystem::path earlier_uninstall_entry() const;
};

platform::Result<InstallPaths> install_paths(const std::filesystem::path& folder);

// $XDG_DATA_HOME/app.hydrel.desktop/hydrel.json; a missing data folder is a fatal stop.
std::filesystem::path state_file_path();

// $XDG_DATA_HOME/Programs/Hydrel; a missing data folder is a fatal stop.
std::filesystem::path default_install_folder();

// "\"<folder>/Hydrel\" --background"
std::string startup_command_line(const std::filesystem::path& folder);

// "\"<folder>/Uninstall\" --uninstall"
std::string uninstall_command_line(const std::filesystem::path& folder);

}  // namespace setup
