/*
 * Builds, empties and compares the private home in which the installer tests run, and supplies the
 * image and icon that an install writes out. SetUp needs the base class's sandbox first, because
 * the folders, the download and the registry keys are all placed in it; TearDown goes the other
 * way. reset() runs both with the root emptied in between, and tree() turns the state of the home
 * into a map that two moments can be compared by.
 */
#include "installer_home.h"

#include <sys/stat.h>

#include <fstream>
#include <string_view>

#include "app_image.h"
#include "install_location.h"
#include "installer_state.h"
#include "platform/files.h"
#include "platform/registry.h"

namespace setup {

// The application image of the tests: a real program, so that running it can be tested.
std::string_view embedded_app_image() {
  // The returned view points into this string, so it has to be static; the program is read once,
  // at the first call.
  static const std::string image = *platform::read_file_bytes("/bin/sleep");
  return image;
}

std::string_view embedded_app_icon() { return "a PNG stands here"; }

}  // namespace setup

namespace setup_test {

namespace fs = std::filesystem;
namespace reg = platform::registry;

void InstallerHome::SetUp() {
  RegistrySandbox::SetUp();
  desktop_env_ = std::make_unique<test_support::ScopedEnv>("XDG_DESKTOP_DIR", desktop().string());
  // The install folder itself is left to the installer; only its parent is made.
  for (const fs::path& f : {desktop(), applications(), config_home() / "autostart", folder().parent_path()})
    fs::create_directories(f);
  write(installer(), installer_bytes());
  // Only the parent key is made: rfind finds the last backslash, so A\B\C gives A\B. Values under
  // the full key would count as an earlier registration and be refused.
  ASSERT_TRUE(reg::create_key(reg::Hive::CurrentUser, setup::kUninstallKey.substr(0, setup::kUninstallKey.rfind('\\'))));
  ASSERT_TRUE(reg::create_key(reg::Hive::CurrentUser, setup::kRunKey));
  setup::set_stage(0);
}

void InstallerHome::TearDown() {
  setup::set_install_fault_for_testing({});
  desktop_env_.reset();
  RegistrySandbox::TearDown();
}

void InstallerHome::reset() {
  TearDown();
  for (const auto& entry : fs::directory_iterator(root())) fs::remove_all(entry.path());
  SetUp();
}

InstallPaths InstallerHome::paths_for(const fs::path& f) const {
  auto p = setup::install_paths(f);
  EXPECT_TRUE(p) << p.error();
  return *p;
}

setup::Options InstallerHome::options(bool startup, bool shortcut) {
  return setup::Options{startup, shortcut, 30, 8, "de", false};
}

Tree InstallerHome::tree() const {
  Tree out;
  for (auto it = fs::recursive_directory_iterator(root()); it != fs::recursive_directory_iterator(); ++it) {
    struct stat st {};
    ::lstat(it->path().c_str(), &st);
    // st_mode holds the kind as well as the permissions, so an empty file replaced by an empty
    // folder still shows.
    std::string entry = std::to_string(st.st_mode) + ":";
    if (S_ISREG(st.st_mode)) entry += *platform::read_file_bytes(it->path());
    if (S_ISLNK(st.st_mode)) entry += fs::read_symlink(it->path()).string();
    out[fs::relative(it->path(), root()).string()] = entry;
  }
  return out;
}

void InstallerHome::write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace setup_test
