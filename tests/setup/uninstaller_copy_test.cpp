// The uninstaller's copy is put, and started, only where no other user can change it: the
// temporary folder when it passes the folder check, else a private folder of the user's.
#include "uninstaller_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <optional>

#include "ownership.h"
#include "scoped_env.h"
#include "test_env.h"

namespace setup_test {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;

// Gives real folders an owner and mode, asks setup::uninstaller_copy_folder() which one it picks,
// then checks that setup::is_uninstaller_copy() agrees with the pick. The cases share three
// folders under one private home, so each round wipes them, arranges them and sets TMPDIR before
// asking. Without the right to give a folder to another user, the folder test is skipped; the name
// test at the end needs no folders.
class UninstallerCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::can_play_other_user()) GTEST_SKIP() << "only root can give a folder to another user";
  }
  fs::path root() const { return home.root(); }

  // The explicit chmod matters because the umask may cut the mode of a newly created folder. A
  // failed ASSERT leaves only this helper: the failure is recorded, but the calling test goes on.
  static void folder(const fs::path& path, mode_t mode, uid_t uid = 0, gid_t gid = 0) {
    fs::create_directories(path);
    ASSERT_EQ(::chown(path.c_str(), uid, gid), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
  }

  fakes::PrivateHome home;
};

TEST_F(UninstallerCopyTest, TheCopyGoesWhereNoOtherUserCanChangeIt) {
  const fs::path shared = root() / "shared", runtime = root() / "runtime", cache = root() / "cache";
  const fs::path fallback = runtime / "hydrel-uninstall", in_cache = cache / "hydrel-uninstall";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::optional<std::string> tmpdir;  // the temporary folder; nullopt: unset
    std::optional<fs::path> chosen;
  };
  // Both captures are copies because the returned function runs later, in the loop, when the
  // argument more is gone.
  auto with_runtime = [runtime](std::function<void()> more) {
    return [runtime, more] {
      folder(runtime, 0700);
      more();
    };
  };
  // The expected order is the temporary folder, then the runtime folder, then the cache, then
  // nothing. For example, 0775 with another group fails for shared, so the pick is
  // runtime/hydrel-uninstall.
  const Case cases[] = {
      {"a closed folder of the user's", with_runtime([&] { folder(shared, 0700); }), shared.string(), shared},
      {"a sticky folder all can write, root's", with_runtime([&] { folder(shared, 01777); }), shared.string(), shared},
      {"a group with others can write it",
       with_runtime([&] { folder(shared, 0775, 0, test_support::kOtherGroup); }), shared.string(), fallback},
      {"all can write it, not sticky", with_runtime([&] { folder(shared, 0777); }), shared.string(), fallback},
      {"sticky, but another user's", with_runtime([&] { folder(shared, 01777, test_support::kOtherUser); }),
       shared.string(), fallback},
      {"missing", with_runtime([] {}), shared.string(), fallback},
      {"unset, and /tmp is sticky and root's", with_runtime([] {}), std::nullopt, fs::path("/tmp")},
      {"unsafe, the runtime folder missing", [&] { folder(shared, 0777); }, shared.string(), in_cache},
      {"unsafe, the runtime folder unsafe too", [&] {
         folder(shared, 0777);
         // Group write for another group rules out the runtime folder as well, so the choice moves
         // on to the cache, which does not exist yet.
         folder(runtime, 0770, 0, test_support::kOtherGroup);
       }, shared.string(), in_cache},
      {"unsafe, and no private folder either", [&] {
         folder(shared, 0777);
         folder(cache, 0777);
       }, shared.string(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Owners, modes and folders made in one case would otherwise decide the next.
    for (const fs::path& made : {shared, runtime, cache}) fs::remove_all(made);
    c.arrange();
    ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    if (!c.tmpdir && test_support::mode_bits("/tmp") != 01777) {
      std::cout << "skipped: /tmp is not the usual sticky folder here\n";
      continue;
    }
    const auto chosen = setup::uninstaller_copy_folder();
    EXPECT_EQ(chosen, c.chosen);
    if (!chosen) continue;
    // A shared temporary folder keeps its own mode; only the private fallbacks must be exactly
    // 0700.
    if (*chosen != shared && *chosen != "/tmp") {
      EXPECT_EQ(test_support::mode_bits(*chosen), 0700u);
    }
    // The copy recognises the folder it lies in, and nowhere else.
    EXPECT_TRUE(setup::is_uninstaller_copy(*chosen / setup::uninstaller_copy_name()));
    EXPECT_FALSE(setup::is_uninstaller_copy(*chosen / "a-renamed-copy"));
    if (*chosen != shared) {
      EXPECT_FALSE(setup::is_uninstaller_copy(shared / setup::uninstaller_copy_name()));
    }
  }
}

// Two plain decimal numbers must follow the prefix. The first may not be 0 or 99999999999, while
// the second may be 0 or 19 digits long; signs, leading zeros and suffixes are refused.
TEST(UninstallerCopyName, OnlyTheCopysOwnFormCounts) {
  EXPECT_TRUE(setup::is_uninstaller_copy_name(setup::uninstaller_copy_name()));
  for (const char* name : {"Hydrel-remove-1-0", "Hydrel-remove-4194304-1767225600123456789"})
    EXPECT_TRUE(setup::is_uninstaller_copy_name(name)) << name;
  for (const char* name :
       {"Hydrel-remove-my-notes.txt", "Hydrel-remove-1-2x", "Hydrel-remove-01-2", "Hydrel-remove-1-02",
        "Hydrel-remove-0-2", "Hydrel-remove--2", "Hydrel-remove-1-", "Hydrel-remove-1-2-3", "Hydrel-remove-+1-2",
        "Hydrel-remove-1-2.exe", "hydrel-remove-1-2", "Hydrel-remove-1", "Hydrel-remove-99999999999-2"})
    EXPECT_FALSE(setup::is_uninstaller_copy_name(name)) << name;
}

}  // namespace
}  // namespace setup_test
