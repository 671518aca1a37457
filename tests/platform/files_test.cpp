/*
 * Checks reading, atomic writing and folder creation against real files in a temporary home.
 * Failures are judged by what is left on disk as well as by the result: names_in lists a folder
 * before and after, so a forgotten temporary file shows up as an extra name. The tests set file
 * modes and the umask themselves, because the outcome depends on them.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "ownership.h"
#include "test_env.h"

namespace {

namespace fs = std::filesystem;

class Files : public ::testing::Test {
 protected:
  fakes::PrivateHome home;
  // Members are initialised in the order of declaration, so home must stay above this line.
  const fs::path root = home.root();

  static void put(const fs::path& path, std::string_view bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes can be read back at
    // once.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }
};

TEST_F(Files, ReadGivesEveryByteOrTheSystemsError) {
  // The length is given because a zero byte would end a C string after the first of the five
  // bytes.
  const std::string bytes("a\0b\xff\n", 5);
  put(root / "f", bytes);
  EXPECT_EQ(platform::read_file_bytes(root / "f"), bytes);

  auto missing = platform::read_file_bytes(root / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
  // Linux lets a folder be opened for reading and fails only at the read, so that second error
  // must be reported too.
  EXPECT_FALSE(platform::read_file_bytes(root));  // a folder
}

TEST_F(Files, AtomicWriteCreatesAndReplacesLeavingOnlyTheTarget) {
  const fs::path target = root / "hydrel.json";
  ASSERT_TRUE(platform::write_file_atomic(target, "first"));
  EXPECT_EQ(platform::read_file_bytes(target), "first");
  // Empty content is a real write: the old bytes must go, and the file must stay.
  ASSERT_TRUE(platform::write_file_atomic(target, ""));
  EXPECT_EQ(platform::read_file_bytes(target), "");
  ASSERT_TRUE(platform::write_file_atomic(target, "second"));
  EXPECT_EQ(platform::read_file_bytes(target), "second");
  EXPECT_EQ(names_in(root), (std::set<std::string>{"hydrel.json"}));
}

// The link itself is replaced by the new file; the file it pointed at keeps its bytes.
TEST_F(Files, ReplacingANameThatIsALinkNeverWritesThroughIt) {
  put(root / "notes.txt", "my notes");
  fs::create_symlink(root / "notes.txt", root / "entry");
  ASSERT_TRUE(platform::replace_file_atomic(root / "entry", "new entry"));
  EXPECT_FALSE(fs::is_symlink(root / "entry"));
  EXPECT_EQ(platform::read_file_bytes(root / "entry"), "new entry");
  EXPECT_EQ(platform::read_file_bytes(root / "notes.txt"), "my notes");
  // stat follows links, but the check above has shown that the entry is no longer one.
  struct stat st {};
  ASSERT_EQ(::stat((root / "entry").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // a new file, private to the user
}

// Each failure reports an error, leaves the folder as it was and removes its temporary file.
TEST_F(Files, AtomicWriteFailureChangesNothing) {
  struct Row {
    const char* name;
    fs::path target;
  };
  put(root / "plain", "plain file");
  fs::create_directories(root / "hydrel.json" / "inside");
  // Only the last row has a usable parent folder, so it is the one where a temporary file could be
  // left behind. Its target holds a subfolder, and losing that would show as well.
  const Row rows[] = {
      {"parent is a regular file", root / "plain" / "hydrel.json"},
      {"parent is missing", root / "nowhere" / "hydrel.json"},
      {"target is a folder", root / "hydrel.json"},
  };
  for (const Row& row : rows) {
    const auto before = names_in(root);
    EXPECT_FALSE(platform::write_file_atomic(row.target, "new")) << row.name;
    EXPECT_EQ(names_in(root), before) << row.name;
    EXPECT_EQ(names_in(root / "hydrel.json"), std::set<std::string>{"inside"}) << row.name;
    EXPECT_EQ(platform::read_file_bytes(root / "plain"), "plain file") << row.name;
  }
}

TEST_F(Files, AtomicWriteIntoALockedFolderChangesNothing) {
  // Permission bits do not hold root back, so the write would succeed and prove nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const fs::path folder = root / "locked";
  fs::create_directories(folder);
  put(folder / "hydrel.json", "old");
  ::chmod(folder.c_str(), 0500);
  // Mode 0500 forbids new names in the folder, yet the old file itself could still be opened and
  // overwritten, so this also rules out a fallback to writing in place. EXPECT lets the test go on
  // to restore 0700, which matters because PrivateHome's destructor restores the mode of its root
  // only.
  EXPECT_FALSE(platform::write_file_atomic(folder / "hydrel.json", "new"));
  ::chmod(folder.c_str(), 0700);
  EXPECT_EQ(platform::read_file_bytes(folder / "hydrel.json"), "old");
  EXPECT_EQ(names_in(folder), std::set<std::string>{"hydrel.json"});
}

// Every folder it makes gets exactly the mode asked for, whatever the umask; one already there
// keeps its own.
TEST_F(Files, MakeFolderTreeCreatesEveryMissingParentWithItsModeWhateverTheUmask) {
  // The mask 0777 is the hardest case: a folder created under it has no permissions at all, so
  // each level needs its mode set before the next can be made inside it.
  for (mode_t mask : {0000, 0002, 0022, 0077, 0777}) {
    for (unsigned mode : {0755u, 0700u}) {
      SCOPED_TRACE(std::to_string(mask) + " " + std::to_string(mode));
      // The numbers appear in decimal, so mask 0022 with mode 0755 gives u18-493. Each pair has
      // its own folder, and no round finds one already made.
      const fs::path top = root / ("u" + std::to_string(mask) + "-" + std::to_string(mode));
      fs::create_directory(top);
      ::chmod(top.c_str(), 0750);
      {
        // Limited to this block, so the usual umask is back before the checks and the next round.
        test_support::ScopedUmask umask(mask);
        EXPECT_TRUE(platform::make_folder_tree(top / "a" / "b" / "c", mode));
        EXPECT_TRUE(platform::make_folder_tree(top / "a" / "b", mode));  // already there
      }
      for (const fs::path& made : {top / "a", top / "a" / "b", top / "a" / "b" / "c"})
        EXPECT_EQ(test_support::mode_bits(made), mode) << made;
      // 0750 is neither of the modes asked for, so a change to the existing parent would be
      // noticed.
      EXPECT_EQ(test_support::mode_bits(top), 0750u);
    }
  }
  {
    test_support::ScopedUmask umask(0777);
    EXPECT_TRUE(platform::make_private_folder_tree(root / "private" / "below"));
  }
  EXPECT_EQ(test_support::mode_bits(root / "private"), 0700u);
  EXPECT_EQ(test_support::mode_bits(root / "private" / "below"), 0700u);
  put(root / "file", "x");
  // A regular file does not count as a folder already there, neither as the target nor as a
  // parent.
  EXPECT_FALSE(platform::make_folder_tree(root / "file", 0755));
  EXPECT_FALSE(platform::make_folder_tree(root / "file" / "below", 0755));
}

}  // namespace
