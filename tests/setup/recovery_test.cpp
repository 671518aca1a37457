#include "recovery.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "install.h"
#include "install_location.h"
#include "installer_home.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "uninstall.h"

namespace setup_test {
namespace {

namespace fs = std::filesystem;
namespace reg = platform::registry;
using test_support::error_of;

const char* const kInstallSteps[] = {
    "Hydrel",          "Uninstall",       "icon",     "start menu shortcut", "desktop shortcut", "state file",
    "uninstall key",   "DisplayName",     "DisplayVersion", "DisplayIcon",   "InstallLocation",  "UninstallString",
    "NoModify",        "NoRepair",        "DesktopLink", "uninstall entry",  "Run value",        "rename",
    "done"};
const char* const kUninstallSteps[] = {
    "remove Hydrel.desktop", "remove Run value", "remove Hydrel", "remove Hydrel.png", "remove hydrel.json",
    "remove Uninstall", "delete uninstall key", "remove app.hydrel.desktop_uninstall.desktop", "done"};

// A run killed between two of its steps, then the next start of the installer.
class RecoveryTest : public InstallerHome {
 public:
  void SetUp() override {
    InstallerHome::SetUp();
    // The folders an install makes along the way stay after its uninstall.
    ASSERT_EQ(error_of(install()), "");
    ASSERT_EQ(error_of(uninstall()), "");
    clean = tree();
  }

  platform::Status uninstall() { return setup::run_uninstall(paths(), true); }

  // Runs `run` in a child process that is killed (SIGKILL: no rollback, no clean-up) when it
  // reaches the `step`-th time a step named `step` comes (the first by default).
  void killed_at(const std::string& step, const std::function<platform::Status()>& run) {
    const pid_t child = ::fork();
    if (child == 0) {
      setup::set_install_fault_for_testing([step](std::string_view at) -> platform::Status {
        if (at == step) ::kill(::getpid(), SIGKILL);
        return {};
      });
      (void)run();
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run never reached " << step;
  }

  bool installed() const {
    return reg::get_value(reg::Hive::CurrentUser, setup::kUninstallKey, "InstallLocation").has_value();
  }

  Tree clean;
};

// Killed at any step, an install is taken back, unless only its record was left: then it is kept.
TEST_F(RecoveryTest, AKilledInstallIsTakenBackOrKeptWholeAndTheNextRunsWork) {
  ASSERT_EQ(error_of(install()), "");
  const Tree whole = tree();
  ASSERT_EQ(error_of(uninstall()), "");
  for (const char* step : kInstallSteps) {
    SCOPED_TRACE(step);
    killed_at(step, [&] { return install(); });
    setup::recover_interrupted_runs();
    const bool kept = std::string_view(step) == "done";
    EXPECT_EQ(tree(), kept ? whole : clean);
    EXPECT_EQ(installed(), kept);
    if (!kept) {
      EXPECT_EQ(error_of(install()), "");
    }
    EXPECT_EQ(error_of(uninstall()), "");
    EXPECT_EQ(tree(), clean);
  }
}

// Killed at any step, an uninstall is finished by the next start.
TEST_F(RecoveryTest, AKilledUninstallIsFinishedAndTheNextRunsWork) {
  for (const char* step : kUninstallSteps) {
    SCOPED_TRACE(step);
    ASSERT_EQ(error_of(install()), "");
    killed_at(step, [&] { return uninstall(); });
    setup::recover_interrupted_runs();
    EXPECT_EQ(tree(), clean);
    EXPECT_FALSE(installed());
    EXPECT_EQ(error_of(install()), "");
    EXPECT_EQ(error_of(uninstall()), "");
  }
}

// What the killed run recorded is judged by its bytes: what the user changed since stays.
TEST_F(RecoveryTest, TheRecoveryLeavesWhatNoLongerHoldsTheRunsBytes) {
  killed_at("rename", [&] { return install(); });
  write(folder() / "Hydrel.png", "the user's own picture");
  write(applications() / "Hydrel.desktop", "[Desktop Entry]\nExec=/usr/bin/mine\n");
  setup::recover_interrupted_runs();
  EXPECT_FALSE(installed());
  EXPECT_FALSE(fs::exists(folder() / "Hydrel"));
  EXPECT_EQ(*platform::read_file_bytes(folder() / "Hydrel.png"), "the user's own picture");
  EXPECT_TRUE(fs::exists(applications() / "Hydrel.desktop"));
}

// The record of a run whose process still runs is left alone, and a second run waits for it.
TEST_F(RecoveryTest, ARunThatGoesOnKeepsItsRecordAndAnotherRunIsBusy) {
  int go[2], ready[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    setup::set_install_fault_for_testing([&](std::string_view at) -> platform::Status {
      if (at == "rename") {
        char c = 'r';
        (void)::write(ready[1], &c, 1);
        (void)::read(go[0], &c, 1);
        ::kill(::getpid(), SIGKILL);
      }
      return {};
    });
    (void)install();
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  const Tree during = tree();
  setup::recover_interrupted_runs();
  EXPECT_EQ(tree(), during);
  EXPECT_EQ(error_of(setup::run_uninstall(paths(), true)), "busy");

  ASSERT_EQ(::write(go[1], "x", 1), 1);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  setup::recover_interrupted_runs();
  EXPECT_EQ(tree(), clean);
  for (int fd : {go[0], go[1], ready[0], ready[1]}) ::close(fd);
}

// What ended processes left: temporary files of the hive, the autostart entry and the copies,
// and uninstaller copies that nothing runs, in the temporary folder and in the private folder
// for copies; a running copy, another's file, a link and names that only look like a copy's stay.
TEST_F(RecoveryTest, TheNextStartRemovesWhatEndedProcessesLeftBehind) {
  const fs::path temp = root() / "tmp", own = root() / "runtime" / "hydrel-uninstall";
  fs::create_directories(temp);
  fs::create_directories(own);
  test_support::ScopedEnv tmpdir("TMPDIR", temp.string());
  // A pid that is not running: a child that has ended and been reaped.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const std::string dead = std::to_string(ended);
  const fs::path hive_tmp = hkcu_file().parent_path() / (".HKCU.json." + dead + "-0-1.tmp");
  const fs::path entry_tmp = config_home() / "autostart" / (".Hydrel.desktop." + dead + "-3-4.tmp");
  const fs::path copy_tmp = temp / (".Hydrel-remove-1-2." + dead + "-0-5.tmp");
  const fs::path own_copy_tmp = own / (".Hydrel-remove-9-10." + dead + "-0-5.tmp");
  for (const fs::path& p :
       {hive_tmp, entry_tmp, copy_tmp, temp / "Hydrel-remove-1-2", own_copy_tmp, own / "Hydrel-remove-9-0"})
    write(p, "left");
  write(temp / "Hydrel-remove-3-4", *platform::read_file_bytes("/bin/sleep"));
  ::chmod((temp / "Hydrel-remove-3-4").c_str(), 0755);
  write(temp / "Hydrel-remove-5-6", "another user's");
  ASSERT_EQ(::chown((temp / "Hydrel-remove-5-6").c_str(), 65534, 65534), 0);
  fs::create_symlink(installer(), temp / "Hydrel-remove-7-8");
  const std::set<std::string> look_alikes = {
      "Hydrel-remove-my-notes.txt", "Hydrel-remove-1-2x", "Hydrel-remove-01-2",  "Hydrel-remove-1-02",
      "Hydrel-remove-0-2",          "Hydrel-remove-1-",   "Hydrel-remove-1-2-3", "Hydrel-remove-99999999999-2",
      ".Hydrel-remove-my-notes.txt." + dead + "-0-5.tmp", ".Hydrel-remove-01-2." + dead + "-0-5.tmp"};
  for (const std::string& name : look_alikes) write(temp / name, "the user's");

  const pid_t runs = ::fork();
  if (runs == 0) {
    const std::string copy = (temp / "Hydrel-remove-3-4").string();
    ::execl(copy.c_str(), copy.c_str(), "30", nullptr);
    ::_exit(127);
  }
  for (int i = 0; i < 500 && platform::probe_open_for_writing(temp / "Hydrel-remove-3-4"); ++i) ::usleep(2000);

  setup::recover_interrupted_runs();
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(temp)) left.insert(e.path().filename().string());
  std::set<std::string> expected = look_alikes;
  expected.insert({"Hydrel-remove-3-4", "Hydrel-remove-5-6", "Hydrel-remove-7-8"});
  EXPECT_EQ(left, expected);
  EXPECT_TRUE(fs::is_empty(own));
  EXPECT_FALSE(fs::exists(hive_tmp));
  EXPECT_FALSE(fs::exists(entry_tmp));
  EXPECT_TRUE(fs::exists(installer()));
  ::kill(runs, SIGKILL);
  ::waitpid(runs, nullptr, 0);
}

}  // namespace
}  // namespace setup_test
