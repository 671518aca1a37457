// A group-writable folder is the user's own only when its group holds the folder's owner alone;
// a sticky folder others can write serves only where a sticky folder is asked for.
#include "platform/trusted_path.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "ownership.h"
#include "scoped_env.h"
#include "test_env.h"

namespace {

namespace fs = std::filesystem;
using test_support::GroupFacts;

// As root, each test gives real folders under a private home an owner, a group and a mode, then
// compares the error text of the platform checks with folder_not_safe() for the folder at fault,
// or with an empty text when the folder is accepted.
class TrustedPath : public ::testing::Test {
 protected:
  // The tables' answers rest on the machine's accounts: group 0 must hold exactly root, and
  // kOtherGroup must be some account's primary group and hold more than root. Elsewhere a right
  // verdict would look wrong, so the tests are skipped.
  void SetUp() override {
    if (!test_support::can_play_other_user()) GTEST_SKIP() << "only root can give a folder to another group";
    const auto root_group = test_support::system_group(0);
    if (!root_group || root_group->members() != std::set<std::string>{"root"})
      GTEST_SKIP() << "root's group holds more than root on this machine";
    const auto nogroup = test_support::system_group(test_support::kOtherGroup);
    if (!nogroup || nogroup->primaries.empty() || nogroup->members() == std::set<std::string>{"root"})
      GTEST_SKIP() << "group 65534 is nobody's primary group on no account here";
  }

  // A folder of the given mode and group, made whatever the umask.
  fs::path folder(mode_t mode, gid_t gid) const {
    // The path is the same on each call, so a path from an earlier call now names the new folder.
    // Removing the old one keeps its owner, mode and contents out of the next case.
    const fs::path path = home.root() / "f";
    fs::remove_all(path);
    fs::create_directory(path);
    EXPECT_EQ(::chown(path.c_str(), 0, gid), 0);
    // The umask cuts the mode that create_directory gives but not that of chmod, so bits such as
    // 01777 arrive whole.
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }

  static gid_t unused_gid() {
    // Counts up from 4242 to the first gid without a group, so the case also holds where 4242 is
    // taken.
    gid_t gid = 4242;
    while (::getgrgid(gid) != nullptr) ++gid;
    return gid;
  }

  fakes::PrivateHome home;
};

TEST_F(TrustedPath, AGroupWritableFolderIsTrustedOnlyWhenItsGroupHoldsTheOwnerAlone) {
  struct Case {
    const char* name;
    mode_t mode;
    gid_t gid;
    // `trusted` is the answer expected of check_trusted_path and check_own_folder,
    // `trusted_as_sticky` that of check_trusted_sticky_folder. They differ only in the two sticky
    // rows.
    bool trusted, trusted_as_sticky;
  };
  const Case cases[] = {
      {"root's group, which holds root alone", 0775, 0, true, true},
      {"nogroup, nobody's primary group", 0775, test_support::kOtherGroup, false, false},
      {"a gid that no group has", 0775, unused_gid(), false, false},
      {"root's group, and all can write", 0777, 0, false, false},
      {"closed, nogroup's", 0755, test_support::kOtherGroup, true, true},
      {"sticky, all can write", 01777, 0, false, true},
      {"sticky, nogroup can write", 01775, test_support::kOtherGroup, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path f = folder(c.mode, c.gid);
    // The refusal names f even when f / "inside" is asked about. That path is never made, so an
    // accepted case also shows that a missing last part is no error for check_trusted_path.
    const std::string refused = platform::folder_not_safe(f);
    EXPECT_EQ(test_support::error_of(platform::check_trusted_path(f)), c.trusted ? "" : refused);
    EXPECT_EQ(test_support::error_of(platform::check_own_folder(f)), c.trusted ? "" : refused);
    // On the way up to a folder, as where the folder itself is.
    EXPECT_EQ(test_support::error_of(platform::check_trusted_path(f / "inside")), c.trusted ? "" : refused);
    EXPECT_EQ(test_support::error_of(platform::check_trusted_sticky_folder(f)), c.trusted_as_sticky ? "" : refused);
  }
}

TEST_F(TrustedPath, AStickyFolderServesOnlyWhenItIsThereAndTheUsersOrRoots) {
  // This folder passes as sticky in the table above, so the errors below come from what is asked
  // for inside it, or from its new owner.
  const fs::path f = folder(01777, 0);
  EXPECT_EQ(test_support::error_of(platform::check_trusted_sticky_folder(f / "deeper")),
            (f / "deeper").string() + ": No such file or directory");
  std::ofstream(f / "file") << "x";
  EXPECT_EQ(test_support::error_of(platform::check_trusted_sticky_folder(f / "file")),
            (f / "file").string() + ": Not a directory");
  // Mode and group stay as they were; the owner alone turns the accepted folder into a refused
  // one.
  ASSERT_EQ(::chown(f.c_str(), test_support::kOtherUser, 0), 0);
  EXPECT_EQ(test_support::error_of(platform::check_trusted_sticky_folder(f)), platform::folder_not_safe(f));
  // Above a sticky folder the way up is judged as for any folder.
  const fs::path below = folder(0755, 0) / "tmp";
  fs::create_directory(below);
  ASSERT_EQ(::chmod(below.c_str(), 01777), 0);
  // `below` is root's and sticky, so it would pass by itself. Its parent has no sticky bit at
  // 0777, and the error must name the parent.
  ASSERT_EQ(::chmod(below.parent_path().c_str(), 0777), 0);
  EXPECT_EQ(test_support::error_of(platform::check_trusted_sticky_folder(below)),
            platform::folder_not_safe(below.parent_path()));
}

// Member lists and aliases that no machine is sure to have: the account files of a private mount
// namespace, so that nothing changes for the rest of the system.
TEST_F(TrustedPath, WhoTheGroupsMembersAreDecidesAsTheAccountFilesSay) {
  struct Case {
    const char* name;
    gid_t gid;
    bool trusted;
  };
  const Case cases[] = {
      {"its member list names the owner alone", 5000, true},
      {"an alias of the owner (the same uid) holds it as primary group", 5001, true},
      {"its member list names the owner and another account", 5002, false},
      {"the owner is listed, another account holds it as primary group", 5003, false},
      {"its member list names an account that does not exist", 5004, false},
      {"another account's primary group, and no one else's", 5005, false},
      {"no member at all", 5006, false},
  };
  const fs::path files = home.root() / "accounts";
  fs::create_directory(files);
  // toor shares uid 0 with root, so group 5001 holds the owner though its member list is empty.
  // other2 has 5003 as primary group, which adds a second account beside the listed root. ghost
  // has no line here, and 5006 appears in none.
  std::ofstream(files / "passwd") << "root:x:0:0:root:/root:/bin/sh\n"
                                     "toor:x:0:5001::/root:/bin/sh\n"
                                     "other:x:1234:5005::/:/bin/sh\n"
                                     "other2:x:1235:5003::/:/bin/sh\n";
  std::ofstream(files / "group") << "root:x:0:\nsolo:x:5000:root\nalias:x:5001:\npair:x:5002:root,other\n"
                                    "mixed:x:5003:root\nghost:x:5004:ghost\ntheirs:x:5005:\nempty:x:5006:\n";
  // Lookups are limited to the files, so no other name service of the machine can add accounts or
  // members.
  std::ofstream(files / "nsswitch.conf") << "passwd: files\ngroup: files\n";
  // Owner and mode are the same for all these folders, so only the group can change the verdict.
  // The gid is also the folder's name, by which the child finds it again.
  for (const Case& c : cases) {
    const fs::path f = home.root() / std::to_string(c.gid);
    fs::create_directory(f);
    ASSERT_EQ(::chown(f.c_str(), 0, c.gid), 0);
    ASSERT_EQ(::chmod(f.c_str(), 0775), 0);
  }

  int answers[2];
  ASSERT_EQ(::pipe(answers), 0);
  // The mounts are changed in a child, so this process keeps its own view of /etc. The child
  // leaves by _exit, which runs no destructors, so the home stays for the parent to remove.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(answers[0]);
    // Private propagation first, or the binds would reach the machine's own mounts.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(2);
    for (const char* name : {"passwd", "group", "nsswitch.conf"})
      if (::mount((files / name).c_str(), ("/etc/" + std::string(name)).c_str(), nullptr, MS_BIND, nullptr) != 0)
        ::_exit(2);
    // One character per case in table order: the expected answers read 1100000.
    std::string verdicts;
    for (const Case& c : cases)
      verdicts += platform::check_trusted_path(home.root() / std::to_string(c.gid)) ? '1' : '0';
    ::_exit(::write(answers[1], verdicts.data(), verdicts.size()) == static_cast<ssize_t>(verdicts.size()) ? 0 : 3);
  }
  ::close(answers[1]);
  // The buffer limits the table to 16 cases; with more, the count compared below would no longer
  // match.
  char verdicts[16] = {};
  // The parent has closed its writing end, so a child that ends without writing gives 0 here
  // instead of a wait without end.
  const ssize_t got = ::read(answers[0], verdicts, sizeof verdicts);
  ::close(answers[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // Status 2 means the mounts could not be set up, and nothing was judged. It is looked at before
  // the byte count, which is then 0; status 3, a short write, fails the test.
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no private mount namespace here (unshare or mount refused)";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_EQ(got, static_cast<ssize_t>(std::size(cases)));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(verdicts[i] == '1', cases[i].trusted) << cases[i].name;
}

}  // namespace
