// Folders another user of the machine could change are refused before anything is written, and
// the folders an install makes get their own modes whatever the umask.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <set>

#include "install.h"
#include "installer_home.h"
#include "ownership.h"
#include "platform/registry.h"
#include "platform/trusted_path.h"

namespace setup_test {
namespace {

namespace fs = std::filesystem;
using test_support::error_of;
using test_support::give_to_other_user;
using test_support::mode_bits;

// Each case starts from a fresh home, changes an owner, a mode or a link, and runs a real install.
// A refusal must give the exact error text and leave the tree as it was just before the install.
class FolderTrustTest : public InstallerHome {
 public:
  void SetUp() override {
    if (!test_support::can_play_other_user()) GTEST_SKIP() << "only root can give a folder to another user";
    InstallerHome::SetUp();
  }
  fs::path hive_file() const { return hkcu_file(); }
  fs::path hive_folder() const { return hkcu_file().parent_path(); }
  fs::path programs() const { return folder().parent_path(); }

  struct Case {
    const char* name;
    std::function<void(FolderTrustTest&)> arrange;
    std::string error;  // empty: installed
    // Left empty, the install goes to the usual folder(); without a `home`, HOME stays as it is.
    // The defaults let most rows end at the error.
    fs::path folder = {};
    std::optional<fs::path> home = {};
  };

  // The order matters: reset() would wipe what `arrange` makes, and the picture is taken after
  // `arrange` so that its changes don't count as the install's.
  void run(const Case& c) {
    SCOPED_TRACE(c.name);
    reset();
    c.arrange(*this);
    std::optional<test_support::ScopedEnv> home;
    // HOME is set before paths() is called and stays set through the install; leaving run()
    // restores it for the next case.
    if (c.home) home.emplace("HOME", c.home->string());
    const Tree before = tree();
    auto p = paths();
    // Only the program folder is replaced; the other members keep the values paths() gave them.
    if (!c.folder.empty()) p.folder = c.folder;
    EXPECT_EQ(error_of(setup::run_install(p, options(), installer())), c.error);
    if (!c.error.empty()) {
      EXPECT_EQ(tree(), before);
    }
  }

  // A failed ASSERT leaves only this helper, not the calling test, though the failure is still
  // recorded.
  static void chmod(const fs::path& path, mode_t mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path; }
  // Writable by nogroup, which holds nobody and others.
  static void share_with_group(const fs::path& path) {
    // The owner stays the running user, so a refusal can come only from the group and its write
    // bit.
    ASSERT_EQ(::chown(path.c_str(), ::geteuid(), test_support::kOtherGroup), 0) << path;
    chmod(path, 0775);
  }
  static void give_away(const fs::path& path) { ASSERT_TRUE(give_to_other_user(path)) << path; }
  static void relink(const fs::path& link, const fs::path& target) {
    // On a link this removes the link alone, on a folder everything in it, so whatever the target
    // needs must lie elsewhere.
    fs::remove_all(link);
    fs::create_directory_symlink(target, link);
  }
};

TEST_F(FolderTrustTest, AFolderAnotherUserCanChangeIsRefusedAndNothingWritten) {
  using platform::folder_not_safe;
  // The expected texts are built once, before the first reset(), so they count on the home keeping
  // its path from case to case.
  const fs::path theirs = root() / "theirs", shared = root() / "shared";
  const Case cases[] = {
      {"existing folder of another user", [](auto& t) {
         fs::create_directory(t.folder());
         give_away(t.folder());
       }, folder_not_safe(folder())},
      {"existing folder a group with others can write", [](auto& t) {
         fs::create_directory(t.folder());
         share_with_group(t.folder());
       }, folder_not_safe(folder())},
      {"existing folder all can write", [](auto& t) {
         fs::create_directory(t.folder());
         chmod(t.folder(), 0777);
       }, folder_not_safe(folder())},
      {"parent of another user", [](auto& t) { give_away(t.programs()); }, folder_not_safe(programs())},
      {"sticky parent all can write", [](auto& t) { chmod(t.programs(), 01777); }, folder_not_safe(programs())},
      {"grandparent a group with others can write", [](auto& t) { share_with_group(t.data_home()); },
       folder_not_safe(data_home())},
      {"parent is a link into another user's folder", [theirs](auto& t) {
         // The link's target is made first, then the folder above it is given away. The error
         // names `theirs`, so the way up is judged where the link leads, not only along the path
         // as written.
         fs::create_directories(theirs / "Programs");
         give_away(theirs);
         relink(t.programs(), theirs / "Programs");
       }, folder_not_safe(theirs)},
      // Where the link leads is the user's, but whoever can write its folder can point it elsewhere.
      {"parent is a link in a folder all can write", [shared](auto& t) {
         fs::create_directory(shared);
         chmod(shared, 0777);
         fs::create_directory_symlink(t.programs(), shared / "link");
       }, folder_not_safe(shared), shared / "link" / "Hydrel"},
      {"outside the home, below a sticky folder", [](auto& t) { chmod(t.data_home(), 01777); },
       folder_not_safe(data_home()), {}, root() / "home"},
      {"hive folder of another user", [](auto& t) { give_away(t.hive_folder()); }, folder_not_safe(hive_folder())},
      {"hive folder all can write", [](auto& t) { chmod(t.hive_folder(), 0777); }, folder_not_safe(hive_folder())},
      {"hive is a link to the user's own file", [](auto& t) {
         // The link leads to readable JSON, so the refusal is about the link and not about the
         // content. The tree comparison also shows that this file keeps its bytes.
         write(t.root() / "settings.json", "{\"mine\": true}\n");
         fs::rename(t.hive_file(), t.root() / "hive.json");
         fs::create_symlink(t.root() / "settings.json", t.hive_file());
       }, "The registry file " + hkcu_file().string() + " is a symbolic link"},
  };
  for (const Case& c : cases) run(c);
}

// The user's own closed folders, a link to such a folder, and the home itself whatever its mode
// (a test home lies below the sticky /tmp).
TEST_F(FolderTrustTest, WhatOnlyTheUserAndRootCanChangeIsAccepted) {
  const fs::path apps = root() / "apps";
  // In the last row the folder all can write is HOME itself, which is accepted. In the table
  // above, a sticky data_home() outside HOME is refused.
  const Case cases[] = {
      {"existing private folder", [](auto& t) {
         fs::create_directory(t.folder());
         chmod(t.folder(), 0700);
       }, ""},
      {"parent is a link to a closed folder", [apps](auto& t) {
         fs::create_directory(apps);
         relink(t.programs(), apps);
       }, ""},
      {"a home all can write, folders inside it", [](auto& t) { chmod(t.root(), 01777); }, "", {}, root()},
  };
  for (const Case& c : cases) run(c);
}

// Under umask 002 every folder of the home is group-writable: by a group that holds the user
// alone (root's, in these tests) that is the user's own folder; by a group with others it is not.
TEST_F(FolderTrustTest, AHomeMadeUnderUmask002IsTheUsersWhenItsGroupHoldsTheUserAlone) {
  const auto root_group = test_support::system_group(0);
  if (!root_group || root_group->members() != std::set<std::string>{"root"})
    GTEST_SKIP() << "root's group holds more than root on this machine";
  // With the second group both programs() and data_home() are group-writable, and the error names
  // programs(), the nearer one to the install folder.
  const std::pair<gid_t, std::string> cases[] = {{0, ""},
                                                 {test_support::kOtherGroup, platform::folder_not_safe(programs())}};
  for (const auto& [gid, error] : cases) {
    SCOPED_TRACE("group " + std::to_string(gid));
    {
      // The umask covers only the making of the home, so the install itself runs under the usual
      // one.
      test_support::ScopedUmask umask(0002);
      reset();
    }
    // Shows that the umask took effect: 0777 without 0002 is 0775. Otherwise the group's members
    // would not matter and the refusal could not be tested.
    ASSERT_EQ(mode_bits(data_home()), 0775u);
    for (const auto& entry : fs::recursive_directory_iterator(root()))
      if (entry.is_directory()) {
        // Only what lies below root() gets the group; the iterator doesn't visit root() itself.
        ASSERT_EQ(::chown(entry.path().c_str(), 0, gid), 0) << entry.path();
      }
    const Tree before = tree();
    EXPECT_EQ(error_of(install()), error);
    if (!error.empty()) {
      EXPECT_EQ(tree(), before);
    }
  }
}

TEST_F(FolderTrustTest, EveryFolderTheInstallMakesHasItsOwnModeWhateverTheUmask) {
  for (mode_t mask : {0000, 0002, 0022, 0077}) {
    // Writes the mask as octal digits: 0022 is 18, which gives 0, 2 and 2, so the trace reads
    // "umask 0022".
    SCOPED_TRACE("umask 0" + std::to_string(mask >> 6) + std::to_string((mask >> 3) & 7) + std::to_string(mask & 7));
    reset();
    // The install must make these folders anew, or the modes read below would be those reset()
    // left. The program folder goes with programs(), the autostart folder with config_home().
    for (const fs::path& made : {programs(), applications(), desktop(), config_home()}) fs::remove_all(made);
    {
      test_support::ScopedUmask umask(mask);
      ASSERT_EQ(error_of(install()), "");
    }
    // The modes are compared exactly, so neither end of the masks may show: 0077 would cut 0755
    // down to 0700, and 0000 would leave open whatever was asked for too widely.
    const std::pair<fs::path, mode_t> expected[] = {
        {programs(), 0755},         {folder(), 0755},         {applications(), 0700},
        {desktop(), 0700},          {config_home(), 0700},    {autostart_entry().parent_path(), 0700},
        {hive_folder(), 0700},      {state_file().parent_path(), 0700},
    };
    for (const auto& [path, mode] : expected) EXPECT_EQ(mode_bits(path), mode) << path;
  }
}

}  // namespace
}  // namespace setup_test
