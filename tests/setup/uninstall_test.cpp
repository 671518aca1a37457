/*
 * Runs the real install into the fixture's directory tree before each test, then checks what
 * run_uninstall removes, keeps or refuses. A test first changes files, links or registry values,
 * calls the uninstall and compares error texts, single files or whole tree() snapshots. The
 * snapshot taken before the install shows what a complete removal must lead back to; one taken
 * just before a refused uninstall shows that nothing was touched. Tests that need more than one
 * installation call reset() in between, and the table tests do so at the start of each row, so
 * changes made for one row do not reach the next.
 */
#include "uninstall.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app_image.h"
#include "install.h"
#include "install_location.h"
#include "installer_home.h"
#include "installer_state.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "run_value.h"
#include "shortcuts.h"

namespace setup_test {
namespace {

namespace fs = std::filesystem;
namespace reg = platform::registry;
using test_support::error_of;

class UninstallTest : public InstallerHome {
 public:
  // The base sets up the directories first, and the snapshot must come before install(), or the
  // comparison in the first test would count installed files as having been there all along. A
  // failed install is a fatal failure here, so GoogleTest skips the test body.
  void SetUp() override {
    InstallerHome::SetUp();
    before_install = tree();
    ASSERT_EQ(error_of(install()), "");
  }
  void TearDown() override {
    // A test may end with its child still alive, so it is killed and reaped before the base cleans
    // up. The check for a positive pid matters: kill with -1 signals every process the user may
    // signal.
    if (running > 0) {
      ::kill(running, SIGKILL);
      ::waitpid(running, nullptr, 0);
    }
    InstallerHome::TearDown();
  }
  // Without an argument the state file is kept; true asks for it to be erased too.
  platform::Status uninstall(bool erase = false) { return setup::run_uninstall(paths(), erase); }
  // The installed program started for real (it is a copy of sleep).
  void start_installed_program() {
    // The child becomes the installed program, with 30 as the seconds to sleep. If the exec fails,
    // _exit ends the child at once without running the test process's exit handlers. The parent
    // polls at most 500 times with 2 ms between, about one second, until the program file can no
    // longer be opened for writing.
    running = ::fork();
    if (running == 0) {
      const std::string program = (folder() / "Hydrel").string();
      ::execl(program.c_str(), program.c_str(), "30", nullptr);
      ::_exit(127);
    }
    // Until the exec has happened the file is not busy.
    for (int i = 0; i < 500 && platform::probe_open_for_writing(folder() / "Hydrel"); ++i) ::usleep(2000);
  }

  Tree before_install;
  pid_t running = -1;
};

TEST_F(UninstallTest, RemovesAllItsOwnAndKeepsTheStateFileUnlessAskedToErase) {
  ASSERT_EQ(error_of(uninstall()), "");
  Tree after = tree();
  const std::string state = fs::relative(state_file(), root()).string();
  ASSERT_TRUE(after.contains(state));  // the install seeded it; it stays
  // The state file and its folder are the two entries expected beyond the earlier snapshot. With
  // both taken out, any other leftover, or anything removed that was there before, makes the
  // comparison fail.
  after.erase(state);
  after.erase(fs::relative(state_file().parent_path(), root()).string());
  EXPECT_EQ(after, before_install);
  EXPECT_EQ(setup::progress_stage().load(), 92);

  reset();  // installed again
  ASSERT_EQ(error_of(uninstall(/*erase=*/true)), "");
  EXPECT_FALSE(fs::exists(state_file()));
  // Erasing takes the file but leaves the folder around it.
  EXPECT_TRUE(fs::exists(state_file().parent_path()));
}

// Every row must give its error with the tree and the progress stage exactly as they were before
// the call.
TEST_F(UninstallTest, RefusesWhatIsNotItsOwnOrStillRunsAndRemovesNothing) {
  struct Case {
    const char* name;
    std::function<void(UninstallTest&)> arrange;
    std::string error;
    // Empty means the paths of the installed folder; a row fills it in to pass the folder in
    // another spelling.
    fs::path folder = {};
  };
  const Case cases[] = {
      {"key deleted", [](UninstallTest&) { (void)reg::delete_key(reg::Hive::CurrentUser, setup::kUninstallKey); },
       "Not registered"},
      {"another folder recorded", [](UninstallTest& t) {
         (void)reg::set_value(reg::Hive::CurrentUser, setup::kUninstallKey, "InstallLocation",
                              reg::Value::string((t.root() / "other").string()));
       }, "Not registered"},
      {"location not a text", [](UninstallTest&) {
         (void)reg::set_value(reg::Hive::CurrentUser, setup::kUninstallKey, "InstallLocation", reg::Value::number(1));
       }, "Not registered"},
      {"folder replaced by a link", [](UninstallTest& t) {
         // The link leads to the very files that were installed, so each of them still looks right
         // when reached through it. The refusal has to come from the folder itself being a link.
         fs::rename(t.folder(), t.root() / "moved");
         fs::create_directory_symlink(t.root() / "moved", t.folder());
       }, "Not registered"},
      {"recorded with a trailing separator, the folder replaced by a link", [](UninstallTest& t) {
         (void)reg::set_value(reg::Hive::CurrentUser, setup::kUninstallKey, "InstallLocation",
                              reg::Value::string((t.folder() / "").string()));
         // Here the record and the folder passed both end in a separator. A path written like that
         // makes the system follow a link even when asked about the link itself, so the row checks
         // that the link is still noticed.
         fs::rename(t.folder(), t.root() / "moved");
         fs::create_directory_symlink(t.root() / "moved", t.folder());
       }, "Not registered", folder() / ""},
      {"another build installed", [](UninstallTest& t) {
         fs::remove(t.folder() / "Hydrel");
         write(t.folder() / "Hydrel", "another build");
       }, "Different version"},
      {"program running", [](UninstallTest& t) { t.start_installed_program(); }, "running"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The order counts: a fresh installation, then the row's change, then the stage and the
    // snapshot. Taken earlier, the snapshot would report the row's own change as a difference.
    reset();
    c.arrange(*this);
    setup::set_stage(10);
    const Tree before = tree();
    EXPECT_EQ(error_of(setup::run_uninstall(c.folder.empty() ? paths() : paths_for(c.folder), false)), c.error);
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(setup::progress_stage().load(), 10);
  }
}

TEST_F(UninstallTest, ADamagedRegistryIsReportedWithItsOwnTextAndNothingIsRemoved) {
  write(hkcu_file(), "{\"keys\": [");
  // The expected text comes from the registry's own error, so the test fixes only its beginning
  // and not the parser's wording after it.
  const std::string damaged = reg::key_exists(reg::Hive::CurrentUser, "").error();
  ASSERT_TRUE(damaged.starts_with("The registry file " + hkcu_file().string() + " is damaged: ")) << damaged;
  setup::set_stage(10);
  const Tree before = tree();
  EXPECT_EQ(error_of(uninstall()), damaged);
  EXPECT_EQ(tree(), before);
  EXPECT_EQ(setup::progress_stage().load(), 10);
}

TEST_F(UninstallTest, AfterTheRunningProgramHasEndedTheUninstallSucceeds) {
  start_installed_program();
  // The refused attempt must leave enough in place for the second one, after the program has
  // ended, to succeed.
  EXPECT_EQ(error_of(uninstall()), "running");
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
  // The child is reaped, so its pid may be given to another process; TearDown must not kill it.
  running = -1;
  EXPECT_EQ(error_of(uninstall()), "");
  EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(UninstallTest, KeepsTheUsersFilesShortcutsAndRunValuesThatAreNotItsOwn) {
  // Same file name and same Name as the installed shortcut, but Exec starts a copy in another
  // folder.
  const std::string elsewhere = "[Desktop Entry]\nType=Application\nName=Hydrel\nExec=/opt/Hydrel/Hydrel\n";
  write(folder() / "notes.txt", "mine");
  fs::remove(applications() / "Hydrel.desktop");
  write(applications() / "Hydrel.desktop", elsewhere);
  fs::remove(desktop() / "Hydrel.desktop");
  write(desktop() / "Hydrel.desktop", "not a desktop entry");
  (void)reg::set_value(reg::Hive::CurrentUser, setup::kRunKey, "Hydrel", reg::Value::string("/opt/Hydrel/Hydrel --background"));

  ASSERT_EQ(error_of(uninstall()), "");
  // The user's file also keeps the program folder itself in place, while the installed files in it
  // go.
  EXPECT_EQ(*platform::read_file_bytes(folder() / "notes.txt"), "mine");
  EXPECT_FALSE(fs::exists(folder() / "Hydrel"));
  EXPECT_FALSE(fs::exists(folder() / "Uninstall"));
  EXPECT_EQ(*platform::read_file_bytes(applications() / "Hydrel.desktop"), elsewhere);
  EXPECT_EQ(*platform::read_file_bytes(desktop() / "Hydrel.desktop"), "not a desktop entry");
  EXPECT_EQ(reg::get_value(reg::Hive::CurrentUser, setup::kRunKey, "Hydrel")->text, "/opt/Hydrel/Hydrel --background");
  EXPECT_FALSE(reg::key_exists(reg::Hive::CurrentUser, setup::kUninstallKey).value());
  EXPECT_FALSE(fs::exists(applications() / "app.hydrel.desktop_uninstall.desktop"));
}

// The autostart entry, the icon and the uninstall entry are removed only when they are what the
// install wrote: a user's own file, or a link (even to a file with the very bytes), stays, and
// so does what a link points at.
TEST_F(UninstallTest, KeepsTheEntriesAndTheIconWhenTheUserPutHisOwnInTheirPlace) {
  const fs::path mine = root() / "mine";
  struct Case {
    const char* name;
    // A plain function pointer is enough, as the lambdas below capture nothing. The path is worked
    // out after reset(), from the fixture as it then stands.
    fs::path (*path)(const UninstallTest&);
    std::string own;  // the user's own content, or a link's target's
    bool link;
  };
  const auto autostart = [](const UninstallTest& t) { return t.autostart_entry(); };
  const auto icon = [](const UninstallTest& t) { return t.folder() / "Hydrel.png"; };
  const auto uninstall_entry = [](const UninstallTest& t) { return t.paths().uninstall_entry; };
  const std::string other_entry = "[Desktop Entry]\nType=Application\nName=Hydrel\nExec=/usr/bin/my-other-hydrel --tray\n";
  const Case cases[] = {
      {"the user's own autostart entry", autostart, other_entry, false},
      {"a link in the autostart entry's place", autostart, shell::autostart_entry_text(setup::startup_autostart(folder())), true},
      {"the user's own picture", icon, "my holiday picture", false},
      {"a link in the icon's place", icon, std::string(setup::embedded_app_icon()), true},
      {"the user's own uninstall entry", uninstall_entry, other_entry, false},
      {"a link in the uninstall entry's place", uninstall_entry, setup::uninstall_entry_text(folder()), true},
      {"an uninstall entry for another folder", uninstall_entry, setup::uninstall_entry_text(root() / "other"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    const fs::path path = c.path(*this);
    // The installed file has to go first: create_symlink fails when the name is taken.
    fs::remove(path);
    if (c.link) {
      write(mine, c.own);
      fs::create_symlink(mine, path);
    } else {
      write(path, c.own);
    }
    // at() throws if the entry is missing, so a row that failed to put its file in place cannot
    // pass unnoticed. In the check after the uninstall, operator[] gives an empty text for a
    // removed entry, which differs from the kept one.
    const std::string kept = tree().at(fs::relative(path, root()).string());

    ASSERT_EQ(error_of(uninstall()), "");
    EXPECT_EQ(tree()[fs::relative(path, root()).string()], kept);
    if (c.link) {
      EXPECT_EQ(*platform::read_file_bytes(mine), c.own);
    }
    // Keeping the user's entry does not stop the uninstall: the registration goes all the same.
    EXPECT_FALSE(reg::key_exists(reg::Hive::CurrentUser, setup::kUninstallKey).value());
  }
}

// Installs before the entry's present name wrote it under another; it goes when it is ours.
TEST_F(UninstallTest, RemovesItsUninstallEntryUnderTheEarlierNameToo) {
  const fs::path earlier = applications() / "app.hydrel.desktop-uninstall.desktop";
  // Renaming keeps the content the install wrote, so only the name differs. It also leaves nothing
  // under the present name, which must not be an error.
  fs::rename(paths().uninstall_entry, earlier);
  ASSERT_EQ(error_of(uninstall()), "");
  EXPECT_FALSE(fs::exists(earlier));
}

TEST_F(UninstallTest, TheDesktopShortcutIsLeftAloneWhenTheInstallDidNotMakeIt) {
  (void)reg::set_value(reg::Hive::CurrentUser, setup::kUninstallKey, "DesktopLink", reg::Value::number(0));
  ASSERT_EQ(error_of(uninstall()), "");
  EXPECT_TRUE(fs::exists(desktop() / "Hydrel.desktop"));
  // The recorded 0 covers the desktop shortcut alone; the one in the applications folder still
  // goes.
  EXPECT_FALSE(fs::exists(applications() / "Hydrel.desktop"));
}

TEST_F(UninstallTest, ItsOwnRunValueInEitherFormGoesWithItsAutostartEntry) {
  // Both values start the installed program: one is the bare path with its option, the other the
  // startup command line with one NUL character appended, which has to be ignored in the
  // comparison.
  const reg::Value own[] = {
      reg::Value::string((folder() / "Hydrel").string() + " --background"),
      // as Windows programs often store a text, with its terminating NUL
      reg::Value::string(setup::startup_command_line(folder()) + '\0'),
  };
  for (const reg::Value& value : own) {
    SCOPED_TRACE(value.text);
    reset();
    (void)reg::set_value(reg::Hive::CurrentUser, setup::kRunKey, "Hydrel", value);
    ASSERT_TRUE(fs::exists(autostart_entry()));
    ASSERT_EQ(error_of(uninstall()), "");
    EXPECT_FALSE(reg::get_value(reg::Hive::CurrentUser, setup::kRunKey, "Hydrel"));
    EXPECT_FALSE(fs::exists(autostart_entry()));
  }
}

TEST_F(UninstallTest, AProgramDeletedByHandIsSkippedAndAMissingDesktopLinkIsAnError) {
  fs::remove(folder() / "Hydrel");
  ASSERT_EQ(error_of(uninstall()), "");

  reset();
  (void)reg::delete_value(reg::Hive::CurrentUser, setup::kUninstallKey, "DesktopLink");
  // Without the recorded DesktopLink value the uninstall stops with the registry's error and the
  // key stays, so the program is still registered.
  EXPECT_EQ(error_of(uninstall()), reg::kNotFound);
  EXPECT_TRUE(reg::key_exists(reg::Hive::CurrentUser, setup::kUninstallKey).value());
}

TEST_F(UninstallTest, OnlyTheInstalledUninstallerMayRemove) {
  // The running program (this test) is not the installed Uninstall.
  EXPECT_EQ(error_of(setup::apply_worker(folder(), options(), /*remove=*/true)), "Use the installed uninstaller");
  // The call asked for removal, so the program still being there shows that the refusal came
  // first.
  EXPECT_TRUE(fs::exists(folder() / "Hydrel"));
}

}  // namespace
}  // namespace setup_test
