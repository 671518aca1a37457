// The desktop entries an install writes, read back and started by GLib's own desktop-entry code
// as a desktop starts them, under folder names that quoting and escaping could get wrong.
#include <gtest/gtest.h>

#include <functional>

#include "app_image.h"
#include "desktop_launch.h"
#include "install.h"
#include "installer_home.h"
#include "platform/files.h"
#include "run_value.h"
#include "shell/autostart.h"
#include "shell/desktop_entry.h"
#include "shortcuts.h"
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

// An entry is ours only when the whole argument list a desktop runs for it is ours: GLib reads the
// last Exec of [Desktop Entry], and a field code makes the list the launch's, not ours.
TEST_F(InstallerHome, AnEntryIsOursOnlyWhenTheArgumentListADesktopRunsIsOurs) {
  const InstallPaths p = paths();
  struct Kind {
    const char* what;
    fs::path entry;
    Args args;
    std::function<bool()> judged_ours;
  };
  const Kind kinds[] = {
      {"shortcut", p.desktop_link, {p.program()},
       [&] { return setup::shortcut_if_ours(p.desktop_link, p.program())->has_value(); }},
      {"uninstall entry", p.uninstall_entry, {p.uninstaller(), "--uninstall"},
       [&] { return !setup::uninstall_entries_if_ours(p).empty(); }},
      {"autostart entry", autostart_entry(), {p.program(), "--background"}, [&] {
         // It is removed only when it is ours.
         EXPECT_EQ(error_of(shell::remove_autostart_entry(setup::startup_autostart(p.folder))), "");
         return !fs::exists(fs::symlink_status(autostart_entry()));
       }},
  };
  // The test's program paths need no quotes, so our Exec line starts with the program as it is.
  const auto entry = [](const std::string& lines) { return "[Desktop Entry]\nType=Application\n" + lines; };
  const std::string foreign = "Exec=/usr/bin/other-program\n";
  struct Case {
    const char* what;
    std::function<std::string(const std::string& program, const std::string& exec)> text;
    bool ours;
  };
  const Case cases[] = {
      {"as written", [&](auto&, auto& exec) { return entry("Exec=" + exec + "\n"); }, true},
      {"quoted otherwise", [&](auto& program, auto& exec) {
         return entry("Exec='" + program + "'" + exec.substr(program.size()) + "\n");
       }, true},
      {"ours, then another Exec", [&](auto&, auto& exec) { return entry("Exec=" + exec + "\n" + foreign); }, false},
      {"another Exec, then ours", [&](auto&, auto& exec) { return entry(foreign + "Exec=" + exec + "\n"); }, true},
      {"an extra argument", [&](auto&, auto& exec) { return entry("Exec=" + exec + " --extra\n"); }, false},
      {"in another group only", [&](auto&, auto& exec) {
         return "[Desktop Entry]\nType=Application\n\n[Desktop Action x]\nExec=" + exec + "\n";
       }, false},
      {"%f", [&](auto&, auto& exec) { return entry("Exec=" + exec + " %f\n"); }, false},
      {"%u", [&](auto&, auto& exec) { return entry("Exec=" + exec + " %u\n"); }, false},
      {"%i", [&](auto&, auto& exec) { return entry("Exec=" + exec + " %i\nIcon=x\n"); }, false},
      {"%c glued to our last argument", [&](auto&, auto& exec) { return entry("Exec=" + exec + "%c\n"); }, false},
      {"%k", [&](auto&, auto& exec) { return entry("Exec=" + exec + " %k\n"); }, false},
  };
  for (const auto& kind : kinds) {
    const std::string program = kind.args.front();
    const std::string exec = shell::desktop_exec_value(kind.args);
    ASSERT_EQ(exec.substr(0, program.size()), program);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(kind.what) + ", " + c.what);
      const std::string text = c.text(program, exec);
      write(kind.entry, text);
      EXPECT_EQ(kind.judged_ours(), c.ours) << text;
      if (!c.ours) {
        EXPECT_EQ(platform::read_file_bytes(kind.entry), text);
      }
      fs::remove(kind.entry);
    }
  }
}

}  // namespace
}  // namespace setup_test
