// The hive folder, where the installer keeps its run record, is trusted only when no other user
// can change it or a folder on the way to it, and what was checked is what is used.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "install.h"
#include "installer_home.h"
#include "ownership.h"
#include "platform/files.h"
#include "platform/trusted_path.h"
#include "recovery.h"
#include "uninstall.h"

namespace setup_test {
namespace {

namespace fs = std::filesystem;
using test_support::error_of;

class HiveFolderTest : public InstallerHome {
 public:
  void SetUp() override {
    if (!test_support::can_play_other_user()) GTEST_SKIP() << "only root can give a folder to another user";
    InstallerHome::SetUp();
  }
  fs::path hive_folder() const { return hkcu_file().parent_path(); }
  fs::path config() const { return config_home(); }
  // A folder that the group nogroup, which holds another user, can write.
  static void share_with_another_group(const fs::path& folder) {
    ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), test_support::kOtherUser), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
  }
};

TEST_F(HiveFolderTest, AHiveFolderThatAnotherGroupCanReachIsRefusedAndNothingWritten) {
  const fs::path shared = root() / "shared";
  struct Case {
    const char* name;
    std::function<void(HiveFolderTest&)> arrange;
    fs::path refused;
  };
  const Case cases[] = {
      {"inside a folder another group can write", [](auto& t) { share_with_another_group(t.config()); },
       config_home()},
      {"a link into a folder another group can write", [shared](auto& t) {
         fs::create_directory(shared);
         fs::rename(t.hive_folder(), shared / "hydrel-registry");
         fs::create_directory_symlink(shared / "hydrel-registry", t.hive_folder());
         share_with_another_group(shared);
       }, shared},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    c.arrange(*this);
    const Tree before = tree();
    EXPECT_EQ(error_of(install()), platform::folder_not_safe(c.refused));
    setup::recover_interrupted_runs(installer());
    EXPECT_EQ(tree(), before);
  }
}

// Another user swaps the hive folder with one of their own, again and again, while installs,
// uninstalls and starts run: their folder's record and hive are never used, nor written.
TEST_F(HiveFolderTest, ASwappedHiveFolderIsNeverUsed) {
  const fs::path theirs = root() / "theirs";
  const fs::path victim = root() / "home" / "notes.txt";
  write(victim, "");
  fs::create_directory(theirs);
  // Their record names the victim's file, and their hive a Run value that would start their program.
  write(theirs / "hydrel_setup.journal",
        "{\"kind\": \"uninstall\", \"writer\": 1, \"folder\": \"" + folder().string() +
            "\", \"folderExisted\": true, \"files\": [{\"path\": \"" + victim.string() + "\", \"sha256\": \"" +
            setup::sha256_of("") + "\"}], \"links\": [], \"uninstaller\": {\"path\": \"\", \"sha256\": \"\"}, "
            "\"entries\": [], \"stateTemporary\": \"\", \"uninstallKey\": \"x\", \"createsKey\": false, "
            "\"keyValues\": [], \"runKey\": \"x\", \"runValue\": null}");
  write(theirs / "HKCU.json", *platform::read_file_bytes(hkcu_file()));
  for (const auto& e : fs::directory_iterator(theirs)) ASSERT_TRUE(test_support::give_to_other_user(e.path()));
  ASSERT_TRUE(test_support::give_to_other_user(theirs));
  const Tree planted = [&] {
    Tree t = tree();
    std::erase_if(t, [](const auto& e) { return !e.first.starts_with("theirs"); });
    return t;
  }();

  std::atomic<bool> stop{false};
  std::atomic<int> swaps{0};
  std::thread swapper([&] {
    while (!stop) {
      if (::renameat2(AT_FDCWD, hive_folder().c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    }
  });
  for (int round = 0; round < 60; ++round) {
    setup::recover_interrupted_runs(installer());
    (void)install();
    (void)setup::run_uninstall(paths(), true);
  }
  stop = true;
  swapper.join();
  // Back where each belongs.
  struct stat st {};
  ASSERT_EQ(::stat(hive_folder().c_str(), &st), 0);
  if (st.st_uid != ::geteuid()) {
    ASSERT_EQ(::renameat2(AT_FDCWD, hive_folder().c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE), 0);
  }

  EXPECT_GT(swaps.load(), 0);
  Tree now = tree();
  std::erase_if(now, [](const auto& e) { return !e.first.starts_with("theirs"); });
  EXPECT_EQ(now, planted);
  EXPECT_TRUE(fs::exists(victim));
  EXPECT_FALSE(fs::exists(autostart_entry()) &&
               platform::read_file_bytes(autostart_entry())->find(theirs.string()) != std::string::npos);
}

}  // namespace
}  // namespace setup_test
