// The desktop entries an install writes, read back and started by GLib's own desktop-entry code
// as a desktop starts them, under folder names that quoting and escaping could get wrong.
#include <gtest/gtest.h>

#include "app_image.h"
#include "desktop_launch.h"
#include "install.h"
#include "installer_home.h"
#include "uninstall.h"

namespace setup_test {
namespace {

namespace fs = std::filesystem;
using test_support::error_of;
using Args = std::vector<std::string>;

TEST_F(InstallerHome, EveryEntryStartsTheInstalledProgramWithItsArgumentUnderAnyFolderName) {
  for (const auto& hostile : fakes::hostile_folder_names()) {
    SCOPED_TRACE(hostile.what);
    reset();
    const fs::path folder = root() / hostile.name / "Hydrel";
    fs::create_directories(folder.parent_path());
    write(state_file(), "{}");  // its folder would stay after a failure, as the install leaves it
    const Tree before = tree();
    const InstallPaths p = paths_for(folder);
    auto installed = setup::run_install(p, options(), installer());
    if (hostile.refused) {
      EXPECT_FALSE(installed);
      if (hostile.name.find('%') != std::string::npos) {
        EXPECT_EQ(error_of(installed),
                  "A desktop entry cannot start a program whose path contains %: " + p.program().string());
      }
      EXPECT_EQ(tree(), before);
      continue;
    }
    ASSERT_EQ(error_of(installed), "");

    const fs::path record = root() / "record";
    fakes::make_argument_recorder(p.program(), record);
    fakes::make_argument_recorder(p.uninstaller(), record);
    const std::pair<fs::path, Args> entries[] = {
        {p.start_menu_link, {p.program()}},
        {p.desktop_link, {p.program()}},
        {p.uninstall_entry, {p.uninstaller(), "--uninstall"}},
        {autostart_entry(), {p.program(), "--background"}},
    };
    for (const auto& [entry, args] : entries) EXPECT_EQ(fakes::glib_launch(entry, record), args) << entry;

    // The uninstall reads the same entries back as its own and removes them.
    fs::remove(p.program());
    write(p.program(), std::string(setup::embedded_app_image()));
    ASSERT_EQ(error_of(setup::run_uninstall(p, false)), "");
    for (const auto& [entry, args] : entries) EXPECT_FALSE(fs::exists(fs::symlink_status(entry))) << entry;
  }
}

}  // namespace
}  // namespace setup_test
