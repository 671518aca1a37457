#pragma once
// A private home as a user's desktop session has it (menu, desktop and autostart folders, the
// registry's Uninstall and Run keys), the installer's download, and a picture of the whole tree.
#include <filesystem>
#include <map>
#include <string>

#include "install.h"
#include "install_paths.h"
#include "options.h"
#include "registry_sandbox.h"

namespace setup_test {

// Path below the root -> kind, mode and bytes (a folder's bytes are empty, a link's its target).
using Tree = std::map<std::string, std::string>;

using setup::InstallPaths;

// Its helpers are public, so that the lambdas of a case table can use them.
class InstallerHome : public test_support::RegistrySandbox {
 public:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path root() const { return config_home().parent_path(); }
  std::filesystem::path data_home() const { return root() / "data"; }
  std::filesystem::path desktop() const { return root() / "home" / "Desktop"; }
  std::filesystem::path applications() const { return data_home() / "applications"; }
  std::filesystem::path autostart_entry() const { return config_home() / "autostart" / "Hydrel.desktop"; }
  std::filesystem::path folder() const { return data_home() / "Programs" / "Hydrel"; }
  std::filesystem::path state_file() const { return data_home() / "app.hydrel.desktop" / "hydrel.json"; }
  std::filesystem::path installer() const { return root() / "download" / "hydrel_setup"; }
  std::string installer_bytes() const { return "the installer's own bytes\n"; }

  InstallPaths paths_for(const std::filesystem::path& folder) const;
  InstallPaths paths() const { return paths_for(folder()); }
  static setup::Options options(bool startup = true, bool shortcut = true);
  platform::Status install(const setup::Options& o = options()) { return setup::run_install(paths(), o, installer()); }

  // Empties the home and sets it up again, for the next case of a table.
  void reset();

  Tree tree() const;
  static void write(const std::filesystem::path& path, const std::string& bytes);

 private:
  std::unique_ptr<test_support::ScopedEnv> desktop_env_;
};

}  // namespace setup_test
