#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "ownership.h"
#include "platform/files.h"
#include "platform/trusted_path.h"
#include "registry_sandbox.h"

namespace reg = platform::registry;
using reg::Hive;
using reg::Value;

namespace {

constexpr std::string_view kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

using RegistryTest = test_support::RegistrySandbox;

// Follows links, unlike mode_bits. If stat fails, the test is marked failed and the zeroed struct
// makes the result 0.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST_F(RegistryTest, EveryValueTypeComesBackFromTheFile) {
  // 0xfffffffe lies above the signed 32-bit maximum, and the binary value holds a zero byte, so
  // neither a signed number nor a C string could carry them through.
  const std::pair<const char*, Value> cases[] = {
      {"sz", Value::string("\"/opt/Hydrel\" --background")},
      {"expand", Value::expand_string("%HOME%\\x")},
      {"multi", Value::multi_string({"one", "", "three · ü"})},
      {"dword", Value::number(0xfffffffe)},
      {"binary", Value::binary({0x02, 0x00, 0xff, 0x10})},
      {"empty binary", Value::binary({})},
  };
  // All values are stored before the first is read, so a write that dropped its neighbours under
  // the same key would show.
  for (const auto& [name, value] : cases) ASSERT_TRUE(reg::set_value(Hive::CurrentUser, kRun, name, value)) << name;
  for (const auto& [name, value] : cases) {
    auto read = reg::get_value(Hive::CurrentUser, kRun, name);
    ASSERT_TRUE(read) << name << ": " << read.error();
    EXPECT_EQ(*read, value) << name;
  }
  // Each hive is its own file.
  EXPECT_EQ(reg::get_value(Hive::LocalMachine, kRun, "sz").error(), reg::kNotFound);
}

TEST_F(RegistryTest, NamesMatchWithoutCaseAndKeepTheirFirstCase) {
  ASSERT_TRUE(reg::set_value(Hive::CurrentUser, "Software\\Vendor", "Hydrel", Value::string("a")));
  // Finds the existing key and value despite the case and replaces only the data: "a" becomes "b",
  // while the file keeps the spellings "Software" and "Hydrel".
  ASSERT_TRUE(reg::set_value(Hive::CurrentUser, "SOFTWARE\\VENDOR", "HYDREL", Value::string("b")));

  EXPECT_EQ(reg::get_value(Hive::CurrentUser, "software\\vendor", "hydrel")->text, "b");
  EXPECT_TRUE(*reg::key_exists(Hive::CurrentUser, "sOfTwArE"));
  auto text = platform::read_file_bytes(hkcu_file());
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\"Software\""), std::string::npos);
  EXPECT_NE(text->find("\"Hydrel\""), std::string::npos);
  // This search is case-sensitive, so a hit would mean the second spelling was stored as well.
  EXPECT_EQ(text->find("VENDOR"), std::string::npos);
  EXPECT_EQ(text->find("HYDREL"), std::string::npos);
}

TEST_F(RegistryTest, KeysAndValuesAreCreatedAndDeleted) {
  EXPECT_FALSE(*reg::key_exists(Hive::CurrentUser, "A\\B"));
  ASSERT_TRUE(reg::create_key(Hive::CurrentUser, "A\\B\\C"));
  EXPECT_TRUE(*reg::key_exists(Hive::CurrentUser, "A\\B"));
  ASSERT_TRUE(reg::create_key(Hive::CurrentUser, "A\\B"));  // an existing key stays as it is
  EXPECT_TRUE(*reg::key_exists(Hive::CurrentUser, "A\\B\\C"));

  ASSERT_TRUE(reg::set_value(Hive::CurrentUser, "A\\B\\C", "", Value::number(7)));
  ASSERT_TRUE(reg::delete_value(Hive::CurrentUser, "A\\B\\C", ""));
  // Deleting twice is an error the second time. A missing value and a missing key give the same
  // kNotFound.
  EXPECT_EQ(reg::delete_value(Hive::CurrentUser, "A\\B\\C", "").error(), reg::kNotFound);
  EXPECT_EQ(reg::get_value(Hive::CurrentUser, "A\\B\\C", "").error(), reg::kNotFound);
  EXPECT_EQ(reg::get_value(Hive::CurrentUser, "A\\Nope", "x").error(), reg::kNotFound);
  EXPECT_EQ(reg::delete_value(Hive::CurrentUser, "A\\Nope", "x").error(), reg::kNotFound);

  // Puts a value in the subtree, so the delete below has to remove a key that is not empty.
  ASSERT_TRUE(reg::set_value(Hive::CurrentUser, "A\\B\\C", "kept below", Value::number(1)));
  ASSERT_TRUE(reg::delete_key(Hive::CurrentUser, "a\\b"));  // with everything below it
  EXPECT_FALSE(*reg::key_exists(Hive::CurrentUser, "A\\B\\C"));
  EXPECT_TRUE(*reg::key_exists(Hive::CurrentUser, "A"));
  EXPECT_EQ(reg::delete_key(Hive::CurrentUser, "A\\B").error(), reg::kNotFound);

  // A leading, trailing or doubled backslash would mean a key part without a name; such paths are
  // refused for reading as well as for creating.
  for (const char* bad : {"\\A", "A\\", "A\\\\B"}) {
    EXPECT_FALSE(reg::create_key(Hive::CurrentUser, bad)) << bad;
    EXPECT_FALSE(reg::get_value(Hive::CurrentUser, bad, "x")) << bad;
  }
}

TEST_F(RegistryTest, AReadOnlyLocalMachineHiveRefusesEveryChangeEvenToRoot) {
  // Has to happen before the folder is made read-only, as it would be refused afterwards.
  ASSERT_TRUE(reg::set_value(Hive::LocalMachine, kRun, "Installed", Value::string("x")));
  deny_local_machine();

  // The kernel lets root write into a 0555 folder, so under root this refusal must come from the
  // registry looking at the mode itself.
  EXPECT_EQ(reg::set_value(Hive::LocalMachine, kRun, "Hydrel", Value::string("y")).error(), reg::kAccessDenied);
  EXPECT_EQ(reg::create_key(Hive::LocalMachine, "SOFTWARE\\New").error(), reg::kAccessDenied);
  EXPECT_EQ(reg::delete_value(Hive::LocalMachine, kRun, "Installed").error(), reg::kAccessDenied);
  EXPECT_EQ(reg::delete_key(Hive::LocalMachine, "SOFTWARE").error(), reg::kAccessDenied);
  // Reading stays allowed, and the user's own hive is not affected.
  EXPECT_EQ(reg::get_value(Hive::LocalMachine, kRun, "Installed")->text, "x");
  EXPECT_TRUE(reg::set_value(Hive::CurrentUser, kRun, "Hydrel", Value::string("y")));
}

TEST_F(RegistryTest, AHiveNotCreatedYetBelowAReadOnlyFolderIsRefused) {
  // Only the parent exists here, so the refusal has to be found on a folder above the hive's own.
  const auto parent = hklm_dir().parent_path();
  std::filesystem::create_directories(parent);
  ASSERT_EQ(::chmod(parent.c_str(), 0555), 0);
  EXPECT_EQ(reg::set_value(Hive::LocalMachine, kRun, "Hydrel", Value::string("y")).error(), reg::kAccessDenied);
  // Reading a hive that does not exist is a plain "not found", even where creating it is denied.
  EXPECT_EQ(reg::get_value(Hive::LocalMachine, kRun, "Hydrel").error(), reg::kNotFound);
  ::chmod(parent.c_str(), 0755);
}

TEST_F(RegistryTest, TheUserHiveIsPrivate) {
  ASSERT_TRUE(reg::set_value(Hive::CurrentUser, kRun, "Hydrel", Value::string("x")));
  EXPECT_EQ(mode_of(hkcu_file().parent_path()), 0700u);
  EXPECT_EQ(mode_of(hkcu_file()), 0600u);
}

// Also a hostile one: too deep for the stack, or too large to read on the event loop.
TEST_F(RegistryTest, ADamagedHiveIsReportedAndLeftAsItWas) {
  // Each round opens an object and an array, so 17000 rounds make 34000 nested levels.
  std::string nested;
  for (int i = 0; i < 17000; ++i) nested += "{\"keys\": [";
  std::string padded = "{\"values\": [{\"name\": \"x\", \"type\": \"REG_SZ\", \"data\": \"";
  // 2 << 20 is 2097152 characters inside otherwise well-formed JSON, so the size alone is what the
  // reader has to object to.
  padded += std::string(2 << 20, 'a') + "\"}]}";
  const std::pair<const char*, std::string> hives[] = {
      {"wrong type", "{\"keys\": [ {\"name\": 3} ]}"},
      {"nested 17000 keys deep", nested + std::string(17000, ']')},
      {"2 MiB", padded},
  };
  for (const auto& [what, damaged] : hives) {
    // Creates the hive folder and a good hive first; the next line then replaces the hive's bytes.
    ASSERT_TRUE(reg::set_value(Hive::CurrentUser, kRun, "Hydrel", Value::string("x")));
    ASSERT_TRUE(platform::write_file_atomic(hkcu_file(), damaged));

    auto read = reg::get_value(Hive::CurrentUser, kRun, "Hydrel");
    ASSERT_FALSE(read) << what;
    EXPECT_NE(read.error().find("damaged"), std::string::npos) << what << ": " << read.error();
    // A write must not treat the unreadable hive as an empty one, or saving would wipe whatever
    // could still be rescued from it.
    EXPECT_FALSE(reg::set_value(Hive::CurrentUser, kRun, "Hydrel", Value::string("y"))) << what;
    EXPECT_EQ(*platform::read_file_bytes(hkcu_file()), damaged) << what;
    // The next round begins with a normal write, which the damaged file would make fail.
    std::filesystem::remove(hkcu_file());
  }
}

// What the reader accepts bounds what may be written, so no write makes the hive unreadable.
TEST_F(RegistryTest, AKeyDeeperThanTheReaderTakesIsRefused) {
  // One "K" and 127 more make a path of 128 keys, the deepest accepted; adding another for 129 is
  // refused below.
  std::string deep = "K";
  for (int i = 1; i < 128; ++i) deep += "\\K";
  ASSERT_TRUE(reg::set_value(Hive::CurrentUser, deep, "v", Value::number(1)));
  EXPECT_EQ(reg::get_value(Hive::CurrentUser, deep, "v")->dword, 1u);
  EXPECT_FALSE(reg::create_key(Hive::CurrentUser, deep + "\\K"));
  // Asks for a result without an error: the hive can still be read after the refusal.
  EXPECT_TRUE(reg::key_exists(Hive::CurrentUser, "K"));
}

TEST_F(RegistryTest, TextThatIsNotUtf8IsRefusedWithoutTouchingTheHive) {
  ASSERT_TRUE(reg::set_value(Hive::CurrentUser, kRun, "Hydrel", Value::string("x")));
  // The bytes 0xff and 0xfe occur nowhere in valid UTF-8.
  EXPECT_FALSE(reg::set_value(Hive::CurrentUser, kRun, "Bad", Value::string("\xff\xfe")));
  EXPECT_EQ(reg::get_value(Hive::CurrentUser, kRun, "Hydrel")->text, "x");
  EXPECT_EQ(reg::get_value(Hive::CurrentUser, kRun, "Bad").error(), reg::kNotFound);
}

// Both threads change the same key in one hive file, so a load, change and save that did not
// exclude the other thread would lose values. The names a0 to a39 and b0 to b39 do not overlap, so
// all 80 must be there at the end.
TEST_F(RegistryTest, ChangesFromSeveralThreadsAtOnceAreAllKept) {
  constexpr int kPerThread = 40;
  auto writer = [](std::string prefix) {
    for (int i = 0; i < kPerThread; ++i)
      ASSERT_TRUE(reg::set_value(Hive::CurrentUser, "Shared", prefix + std::to_string(i), Value::number(i)));
  };
  std::thread a(writer, "a"), b(writer, "b");
  a.join();
  b.join();
  for (const char* prefix : {"a", "b"})
    for (int i = 0; i < kPerThread; ++i)
      EXPECT_TRUE(reg::get_value(Hive::CurrentUser, "Shared", prefix + std::to_string(i))) << prefix << i;
}

// Whoever else can write the user's hive folder could put their own hive there, or a link that
// has the user's next change written over another of the user's files.
TEST_F(RegistryTest, AUserHiveFolderAnotherUserCanChangeIsNeitherReadNorChanged) {
  namespace fs = std::filesystem;
  const fs::path folder = hkcu_file().parent_path(), prefs = folder.parent_path().parent_path() / "prefs.json";
  struct Row {
    const char* name;
    mode_t mode;
    bool other_owner;
    bool other_group = false;  // nogroup, which holds others than the user
  };
  const Row rows[] = {{"another user's", 0700, true}, {"a group with others can write", 0770, false, true},
                      {"all can write", 0777, false}, {"sticky, all can write", 01777, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if ((row.other_owner || row.other_group) && !test_support::can_play_other_user()) continue;
    fs::remove_all(folder);
    ASSERT_TRUE(reg::set_value(Hive::CurrentUser, kRun, "Hydrel", Value::string("x")));
    ASSERT_TRUE(platform::write_file_atomic(prefs, "{}\n"));
    ASSERT_EQ(::chmod(prefs.c_str(), 0644), 0);
    // The other user's link in place of the hive.
    fs::rename(hkcu_file(), folder / "planted.json");
    fs::create_symlink(prefs, hkcu_file());
    ASSERT_EQ(::chmod(folder.c_str(), row.mode), 0);
    if (row.other_owner) {
      ASSERT_TRUE(test_support::give_to_other_user(folder));
    }
    if (row.other_group) {
      ASSERT_EQ(::lchown(folder.c_str(), ::geteuid(), test_support::kOtherGroup), 0);
    }

    const std::string refused = platform::folder_not_safe(folder);
    EXPECT_EQ(test_support::error_of(reg::set_value(Hive::CurrentUser, kRun, "Hydrel", Value::string("y"))), refused);
    EXPECT_EQ(test_support::error_of(reg::delete_key(Hive::CurrentUser, kRun)), refused);
    EXPECT_EQ(test_support::error_of(reg::get_value(Hive::CurrentUser, kRun, "Hydrel")), refused);
    EXPECT_EQ(test_support::error_of(reg::user_hive_folder()), refused);
    EXPECT_EQ(platform::read_file_bytes(prefs), "{}\n");
    EXPECT_EQ(test_support::mode_bits(prefs), 0644u);
    EXPECT_TRUE(fs::is_symlink(hkcu_file()));
    ASSERT_EQ(::lchown(folder.c_str(), ::geteuid(), ::getegid()), 0);
  }
}

// A link at the hive or its lock names a file the change would be written into; the machine-wide
// hive keeps its other rules.
TEST_F(RegistryTest, NeitherHiveNorItsLockIsWrittenThroughALink) {
  namespace fs = std::filesystem;
  // Stands outside both hive folders, as a file of the user's that a followed link would
  // overwrite.
  const fs::path own = hklm_dir().parent_path() / "settings.json";
  const std::pair<Hive, fs::path> links[] = {{Hive::CurrentUser, hkcu_file()},
                                             {Hive::CurrentUser, hkcu_file().parent_path() / "HKCU.lock"},
                                             {Hive::LocalMachine, hklm_dir() / "HKLM.json"},
                                             {Hive::LocalMachine, hklm_dir() / "HKLM.lock"}};
  for (const auto& [hive, link] : links) {
    SCOPED_TRACE(link.string());
    // Creates the real hive and lock for the link to replace, and shows that the previous round
    // left the registry usable.
    ASSERT_TRUE(reg::set_value(hive, kRun, "Hydrel", Value::string("x")));
    fs::create_directories(own.parent_path());
    std::ofstream(own) << "{\"mine\": true}\n";
    ASSERT_EQ(::chmod(own.c_str(), 0644), 0);
    fs::remove(link);
    fs::create_symlink(own, link);

    EXPECT_EQ(test_support::error_of(reg::set_value(hive, kRun, "Hydrel", Value::string("y"))),
              "The registry file " + link.string() + " is a symbolic link");
    EXPECT_EQ(platform::read_file_bytes(own), "{\"mine\": true}\n");
    EXPECT_EQ(test_support::mode_bits(own), 0644u);
    // Removes the link itself, not the settings file it points to.
    fs::remove(link);
  }
  EXPECT_EQ(test_support::error_of(reg::user_hive_folder()), "");
}

}  // namespace
