#include "recovery.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>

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
    setup::recover_interrupted_runs(installer());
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
    setup::recover_interrupted_runs(installer());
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
  setup::recover_interrupted_runs(installer());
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
  setup::recover_interrupted_runs(installer());
  EXPECT_EQ(tree(), during);
  EXPECT_EQ(error_of(setup::run_uninstall(paths(), true)), "busy");

  ASSERT_EQ(::write(go[1], "x", 1), 1);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  setup::recover_interrupted_runs(installer());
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

  setup::recover_interrupted_runs(installer());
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

namespace setup_test {
namespace {

// Whatever lies at the record's name, or whatever a record names, the next start neither hangs nor
// answers "busy" without a live run, brings the home back, and removes nothing that is not the
// installer's own.
class RunRecordTrustTest : public RecoveryTest {
 public:
  fs::path record() const { return hkcu_file().parent_path() / "hydrel_setup.journal"; }

  // The tree without the records the start kept aside.
  Tree tree_but_kept() const {
    Tree t = tree();
    std::erase_if(t, [](const auto& entry) { return entry.first.find("hydrel_setup.journal.kept-") != std::string::npos; });
    return t;
  }
  std::size_t kept_aside() const {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(record().parent_path()))
      n += e.path().filename().string().starts_with("hydrel_setup.journal.kept-");
    return n;
  }
  void plant(const std::string& text) { write(record(), text); }
};

TEST_F(RunRecordTrustTest, WhatIsNoReadableRecordIsKeptAsideAndTheKilledRunTakenBackByContent) {
  const fs::path elsewhere = root() / "elsewhere.journal";
  struct Damage {
    const char* name;
    std::function<void(RunRecordTrustTest&, const std::string& text)> apply;
  };
  const Damage damages[] = {
      {"FIFO", [](auto& t, auto&) { fs::remove(t.record()); ASSERT_EQ(::mkfifo(t.record().c_str(), 0600), 0); }},
      {"folder", [](auto& t, auto&) { fs::remove(t.record()); fs::create_directory(t.record()); }},
      {"link to the record", [elsewhere](auto& t, auto&) {
         fs::rename(t.record(), elsewhere);
         fs::create_symlink(elsewhere, t.record());
       }},
      {"dangling link", [](auto& t, auto&) { fs::remove(t.record()); fs::create_symlink(t.root() / "nothing", t.record()); }},
      {"empty", [](auto& t, auto&) { t.plant(""); }},
      {"cut short by one byte", [](auto& t, const std::string& text) { t.plant(text.substr(0, text.size() - 1)); }},
      {"garbage", [](auto& t, auto&) { t.plant(std::string("\0garbage{", 9)); }},
      {"the wrong shape", [](auto& t, auto&) { t.plant("[1, 2, 3]"); }},
      {"a member of the wrong type", [](auto& t, const std::string& text) {
         t.plant(std::regex_replace(text, std::regex("\"createsKey\": (true|false)"), "\"createsKey\": \"yes\""));
       }},
      {"nested 100,000 deep", [](auto& t, auto&) { t.plant(std::string(100000, '[')); }},
  };
  struct Kill {
    bool install;
    const char* step;
  };
  const Kill kills[] = {{true, "uninstall key"}, {true, "InstallLocation"}, {true, "rename"}, {true, "done"},
                        {false, "remove Hydrel"}, {false, "delete uninstall key"},
                        {false, "remove app.hydrel.desktop_uninstall.desktop"}};
  for (const Kill& kill : kills) {
    for (const Damage& damage : damages) {
      SCOPED_TRACE(std::string(kill.install ? "install" : "uninstall") + " killed at " + kill.step + ", " + damage.name);
      if (kill.install) {
        killed_at(kill.step, [&] { return install(); });
      } else {
        ASSERT_EQ(error_of(install()), "");
        killed_at(kill.step, [&] { return uninstall(); });
      }
      const std::string text = *platform::read_file_bytes(record());
      damage.apply(*this, text);
      setup::recover_interrupted_runs(installer());
      EXPECT_FALSE(fs::exists(fs::symlink_status(record())));
      EXPECT_EQ(kept_aside(), 1u);
      EXPECT_FALSE(installed());
      if (std::string_view(damage.name) == "link to the record") {
        EXPECT_EQ(*platform::read_file_bytes(elsewhere), text);
        fs::remove(elsewhere);
      }
      EXPECT_EQ(error_of(install()), "");
      EXPECT_EQ(error_of(uninstall()), "");
      EXPECT_EQ(tree_but_kept(), clean);
      for (const auto& e : fs::directory_iterator(record().parent_path()))
        if (e.path().filename().string().starts_with("hydrel_setup.journal.kept-")) fs::remove_all(e.path());
    }
  }
}

TEST_F(RunRecordTrustTest, ARecordNamingWhatNoRunWritesIsRefusedWholeAndNothingIsRemoved) {
  const fs::path thesis = root() / "home" / "Documents" / "thesis.txt";
  const fs::path empty_folder = root() / "home" / "Documents" / "empty";
  write(thesis, "");  // the digest of an empty file is no secret
  fs::create_directories(empty_folder);
  const std::string digest = setup::sha256_of("");
  auto planted = [&](const fs::path& folder, const std::string& files, const std::string& key) {
    return "{\"kind\": \"install\", \"writer\": 1, \"folder\": \"" + folder.string() +
           "\", \"folderExisted\": false, \"files\": [" + files +
           "], \"links\": [], \"uninstaller\": {\"path\": \"\", \"sha256\": \"\"}, \"entries\": [], "
           "\"stateTemporary\": \"\", \"uninstallKey\": \"" + key + "\", \"createsKey\": true, \"keyValues\": [], "
           "\"runKey\": \"Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run\", \"runValue\": null}";
  };
  const std::string uninstall_key = "Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\app.hydrel.desktop";
  const std::string records[] = {
      planted(folder(), "{\"path\": \"" + thesis.string() + "\", \"sha256\": \"" + digest + "\"}", uninstall_key),
      planted(empty_folder, "", uninstall_key),
      planted(folder(), "", "Software"),
  };
  for (const std::string& text : records) {
    SCOPED_TRACE(text);
    const Tree before = tree_but_kept();
    plant(text);
    setup::recover_interrupted_runs(installer());
    EXPECT_EQ(tree_but_kept(), before);
    EXPECT_FALSE(fs::exists(record()));
    EXPECT_TRUE(reg::key_exists(reg::Hive::CurrentUser, setup::kRunKey).value_or(false));
    EXPECT_EQ(error_of(install()), "");
    EXPECT_EQ(error_of(uninstall()), "");
    EXPECT_TRUE(fs::exists(thesis));
    EXPECT_TRUE(fs::is_directory(empty_folder));
  }
  EXPECT_EQ(kept_aside(), 3u);
}

// Without a record the take-back goes by content alone: an uninstaller another version of the
// installer wrote is not provably its own, so it stays, and the install names it.
TEST_F(RunRecordTrustTest, WhatTheTakeBackCannotProveItsOwnStaysAndTheInstallNamesIt) {
  killed_at("rename", [&] { return install(); });
  plant("");
  write(folder() / "Uninstall", "another version of the installer");
  setup::recover_interrupted_runs(installer());
  EXPECT_FALSE(installed());
  EXPECT_FALSE(fs::exists(folder() / "Hydrel"));
  EXPECT_FALSE(fs::exists(applications() / "Hydrel.desktop"));
  EXPECT_EQ(*platform::read_file_bytes(folder() / "Uninstall"), "another version of the installer");
  EXPECT_EQ(error_of(install()),
            "An interrupted run left what this installer cannot prove its own: " + (folder() / "Uninstall").string());
  fs::remove(folder() / "Uninstall");
  EXPECT_EQ(error_of(install()), "");
  EXPECT_EQ(error_of(uninstall()), "");
}

// An earlier run's temporary state file is cleared once no run holds the record; two installers
// applying at once give one installation and, to the other, the installer's own answer.
TEST_F(RunRecordTrustTest, ALeftTemporaryIsClearedAndOfTwoInstallersTheLoserSaysWhatItFound) {
  const fs::path temporary = state_file().parent_path() / "hydrel.hydrel-installing";
  write(temporary, "{\"left\": true}");
  setup::recover_interrupted_runs(installer());
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_EQ(error_of(install()), "");
  EXPECT_EQ(error_of(uninstall()), "");

  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    int answers[2];
    ASSERT_EQ(::pipe(answers), 0);
    pid_t children[2];
    for (pid_t& child : children) {
      child = ::fork();
      if (child == 0) {
        const std::string answer = error_of(install()) + "\n";
        (void)!::write(answers[1], answer.data(), answer.size());
        ::_exit(0);
      }
    }
    ::close(answers[1]);
    for (pid_t child : children) ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string both = *platform::read_all(answers[0]);
    ::close(answers[0]);
    std::multiset<std::string> got;
    std::istringstream lines(both);
    for (std::string line; std::getline(lines, line);) got.insert(line);
    ASSERT_EQ(got.size(), 2u) << both;
    EXPECT_EQ(got.count(""), 1u) << both;
    const std::string loser = *std::find_if(got.begin(), got.end(), [](const std::string& a) { return !a.empty(); });
    EXPECT_TRUE(loser == "busy" || loser == "installed") << loser;
    EXPECT_EQ(error_of(uninstall()), "");
    EXPECT_EQ(tree(), clean);
  }
}

}  // namespace
}  // namespace setup_test
