#include "shell/autostart.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "../../shell/common/autostart_entry.h"
#include "desktop_launch.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/trusted_path.h"
#include "registry_sandbox.h"
#include "shell/desktop_entry.h"

namespace reg = platform::registry;
using reg::Hive;
using reg::Value;

namespace {

constexpr std::string_view kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// A mark stored here under the program's name can switch its Run value off without deleting it.
constexpr std::string_view kApproved = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// Builds a twelve-byte mark that is zero except at its ends. The first byte lies outside the last
// eight, which are the ones that decide, so only the last parameter can make the mark a disabling
// one.
std::vector<std::uint8_t> bytes_12(std::uint8_t first, std::uint8_t last = 0) {
  std::vector<std::uint8_t> bytes(12, 0);
  bytes.front() = first;
  bytes.back() = last;
  return bytes;
}

// The program path contains a space, so the expected texts need quotes. The local machine hive is
// writable unless a test calls deny_local_machine(), and that choice decides which hive an enable
// writes to.
class AutostartTest : public test_support::RegistrySandbox {
 protected:
  void SetUp() override {
    RegistrySandbox::SetUp();
    config.app_name = "Hydrel";
    config.program = config_home().parent_path() / "Program Files" / "Hydrel";
    config.args = {"--background"};
  }

  std::string expected_data() const { return "\"" + config.program.string() + "\" --background"; }
  std::filesystem::path entry() const { return config_home() / "autostart" / "Hydrel.desktop"; }
  // The Exec line of the autostart entry, or nothing when there is no entry.
  std::optional<std::string> entry_exec() const {
    auto text = platform::read_file_bytes(entry());
    if (!text) return std::nullopt;
    // The leading newline ties the match to the start of a line, and 6 is the length of the
    // searched text. An entry without an Exec line gives an empty string, which a test can tell
    // from a missing entry.
    auto start = text->find("\nExec=");
    if (start == std::string::npos) return "";
    start += 6;
    return text->substr(start, text->find('\n', start) - start);
  }
  // Equal to the Run data here because the path has none of the characters that the Exec rules
  // escape, such as $ or %.
  std::string expected_exec() const { return "\"" + config.program.string() + "\" --background"; }

  shell::AutostartConfig config;
};

TEST_F(AutostartTest, AnUnelevatedEnableWritesTheUserRunValueAndTheDesktopEntry) {
  // With the local machine hive refused, the enable has to fall back on the user hive.
  deny_local_machine();
  ASSERT_TRUE(shell::autostart_enable(config));

  auto value = reg::get_value(Hive::CurrentUser, kRun, "Hydrel");
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(*value, Value::string(expected_data()));
  EXPECT_EQ(reg::get_value(Hive::LocalMachine, kRun, "Hydrel").error(), reg::kNotFound);
  EXPECT_EQ(reg::get_value(Hive::CurrentUser, kApproved, "Hydrel").error(), reg::kNotFound);  // the key was not there
  EXPECT_TRUE(*shell::autostart_is_enabled(config));
  EXPECT_EQ(entry_exec(), expected_exec());

  ASSERT_TRUE(shell::autostart_disable(config));
  EXPECT_EQ(reg::get_value(Hive::CurrentUser, kRun, "Hydrel").error(), reg::kNotFound);
  EXPECT_FALSE(*shell::autostart_is_enabled(config));
  EXPECT_EQ(entry_exec(), std::nullopt);
  ASSERT_TRUE(shell::autostart_disable(config));  // nothing left to delete counts as done
}

TEST_F(AutostartTest, AnElevatedEnableWritesTheLocalMachineHiveOnly) {
  // Nothing is denied here, so the machine-wide write succeeds and no second value may appear in
  // the user hive.
  ASSERT_TRUE(shell::autostart_enable(config));
  EXPECT_EQ(reg::get_value(Hive::LocalMachine, kRun, "Hydrel")->text, expected_data());
  EXPECT_EQ(reg::get_value(Hive::CurrentUser, kRun, "Hydrel").error(), reg::kNotFound);
  EXPECT_EQ(entry_exec(), expected_exec());
}

TEST_F(AutostartTest, EnablingMarksApprovedOnlyWhereTheApprovedKeyExists) {
  deny_local_machine();
  // Setting the value also creates the key, and the nonzero last byte makes the mark a disabling
  // one. The query is false at this point in any case, since there is no Run value yet.
  ASSERT_TRUE(reg::set_value(Hive::CurrentUser, kApproved, "Hydrel", Value::binary(bytes_12(0x03, 0x01))));
  EXPECT_FALSE(*shell::autostart_is_enabled(config));

  ASSERT_TRUE(shell::autostart_enable(config));
  EXPECT_EQ(*reg::get_value(Hive::CurrentUser, kApproved, "Hydrel"), Value::binary(bytes_12(0x02)));
  EXPECT_TRUE(*shell::autostart_is_enabled(config));

  // Disabling leaves the mark where it is.
  ASSERT_TRUE(shell::autostart_disable(config));
  EXPECT_EQ(*reg::get_value(Hive::CurrentUser, kApproved, "Hydrel"), Value::binary(bytes_12(0x02)));
}

TEST_F(AutostartTest, TheApprovedMarkOfEitherHiveDecides) {
  struct Case {
    const char* what;
    Hive hive;
    Value mark;
    bool enabled;
  };
  // A nonzero byte among the last eight disables: 03 followed by zeros is enabled, while 03 with
  // 9c at the end is not. A lone byte 01 disables as well, and a value that is not binary is
  // ignored.
  const Case cases[] = {
      {"enabled mark", Hive::CurrentUser, Value::binary(bytes_12(0x02)), true},
      {"first byte is outside the last 8", Hive::LocalMachine, Value::binary(bytes_12(0x03)), true},
      {"disabled with a time", Hive::LocalMachine, Value::binary(bytes_12(0x03, 0x9c)), false},
      {"disabled in the user hive", Hive::CurrentUser, Value::binary(bytes_12(0x02, 0x01)), false},
      {"short mark", Hive::CurrentUser, Value::binary({0x01}), false},
      {"not binary", Hive::CurrentUser, Value::number(3), true},
  };
  // The query is also false without an entry, so one must be in place for the mark alone to
  // decide.
  ASSERT_TRUE(shell::write_autostart_entry(config));
  for (const auto& c : cases) {
    // The Run value is in the user hive in each round, so the local machine rows show that a mark
    // counts across hives.
    ASSERT_TRUE(reg::set_value(Hive::CurrentUser, kRun, "Hydrel", Value::string(expected_data())));
    // The lower-case name checks that the mark is found whatever the case of its letters.
    ASSERT_TRUE(reg::set_value(c.hive, kApproved, "hydrel", c.mark));
    EXPECT_EQ(*shell::autostart_is_enabled(config), c.enabled) << c.what;
    // Drops the mark, so that it cannot decide the next row from the other hive.
    ASSERT_TRUE(reg::delete_key(c.hive, kApproved));
  }
}

TEST_F(AutostartTest, TheInstallersValueAndEntryCount) {
  const std::string installed = "\"/opt/Hydrel Install/Hydrel\" --background";
  ASSERT_TRUE(reg::set_value(Hive::LocalMachine, kRun, "Hydrel", Value::string(installed)));
  ASSERT_TRUE(shell::write_autostart_entry(shell::AutostartConfig{"Hydrel", "/opt/Hydrel Install/Hydrel", {"--background"}}));
  // Denied only now, because the installer's value above could not be written afterwards.
  deny_local_machine();

  // The installed path differs from config.program, so the query must accept the value in force
  // rather than compare it with the config.
  EXPECT_TRUE(*shell::autostart_is_enabled(config));

  // The installer's value cannot be deleted from here: it stays in force, and so does the entry.
  auto disabled = shell::autostart_disable(config);
  ASSERT_FALSE(disabled);
  EXPECT_EQ(disabled.error(), reg::kAccessDenied);
  EXPECT_TRUE(*shell::autostart_is_enabled(config));
  EXPECT_EQ(entry_exec(), "\"/opt/Hydrel Install/Hydrel\" --background");
}

// A switch-off made on the desktop, as its startup tools make it, is respected and left as it
// is: the query only reads. Enabling again takes it back.
TEST_F(AutostartTest, TheQueryRespectsASwitchOffOnTheDesktopAndWritesNothing) {
  struct Case {
    const char* what;
    std::function<void()> switch_off;
  };
  const auto append = [this](const char* line) { std::ofstream(entry(), std::ios::app) << line; };
  const Case cases[] = {
      {"Hidden=true", [&] { append("Hidden=true\n"); }},
      {"X-GNOME-Autostart-enabled=false", [&] { append("X-GNOME-Autostart-enabled=false\n"); }},
      {"entry deleted", [&] { std::filesystem::remove(entry()); }},
      {"entry unreadable", [&] { append("a line that is no key\n"); }},
  };
  deny_local_machine();
  for (const auto& c : cases) {
    ASSERT_TRUE(shell::autostart_enable(config)) << c.what;
    ASSERT_TRUE(*shell::autostart_is_enabled(config)) << c.what;
    c.switch_off();
    const auto before = platform::read_file_bytes(entry());
    EXPECT_FALSE(*shell::autostart_is_enabled(config)) << c.what;
    EXPECT_EQ(platform::read_file_bytes(entry()), before) << c.what;
  }
  // No desktop reads the damaged entry, so nothing shows it is ours: enabling does not write over it.
  EXPECT_EQ(test_support::error_of(shell::autostart_enable(config)),
            "An autostart entry that Hydrel did not write is in the way: " + entry().string());
  std::filesystem::remove(entry());
  ASSERT_TRUE(shell::autostart_enable(config));
  EXPECT_TRUE(*shell::autostart_is_enabled(config));
  EXPECT_EQ(entry_exec(), expected_exec());

  // An entry without a Run value is no start at log-on either, and the query leaves it.
  ASSERT_TRUE(reg::delete_value(Hive::CurrentUser, kRun, "Hydrel"));
  EXPECT_FALSE(*shell::autostart_is_enabled(config));
  EXPECT_EQ(entry_exec(), expected_exec());
}

// The entry is written and removed for the program only: a value in force that is not the one the
// switch writes (another copy's) gets no entry made from its text, and our own entry goes.
TEST_F(AutostartTest, AValueInForceThatIsNotOursGetsNoEntry) {
  ASSERT_TRUE(shell::autostart_enable(config));
  ASSERT_TRUE(entry_exec());
  // Nothing is denied in this test, so the enable used this same hive and name, and this replaces
  // our value. The quote in the middle of the path makes the text unfit to be taken over as one
  // quoted program.
  ASSERT_TRUE(reg::set_value(Hive::LocalMachine, kRun, "Hydrel", Value::string("\"/opt/a \" b/Hydrel\" --background")));
  ASSERT_TRUE(shell::autostart_sync_entry(config));
  EXPECT_EQ(entry_exec(), std::nullopt);
}

// Each folder name, read back and started by GLib as a desktop starts the entry at log-on.
TEST_F(AutostartTest, TheEntryStartsTheProgramWithItsArgumentUnderAnyFolderName) {
  deny_local_machine();
  const auto record = config_home().parent_path() / "record";
  for (const auto& hostile : fakes::hostile_folder_names()) {
    SCOPED_TRACE(hostile.what);
    config.program = config_home().parent_path() / hostile.name / "Hydrel";
    std::filesystem::create_directories(config.program.parent_path());
    fakes::make_argument_recorder(config.program, record);
    auto enabled = shell::autostart_enable(config);
    // A refused folder name must leave neither a Run value nor an entry, so that the two records
    // never disagree. The message is compared only for names with a percent sign, as other names
    // may be refused for another reason.
    if (hostile.refused) {
      EXPECT_FALSE(enabled);
      if (hostile.name.find('%') != std::string::npos) {
        EXPECT_EQ(test_support::error_of(enabled),
                  "A desktop entry cannot start a program whose path contains %: " + config.program.string());
      }
      EXPECT_EQ(reg::get_value(Hive::CurrentUser, kRun, "Hydrel").error(), reg::kNotFound);
      EXPECT_FALSE(std::filesystem::exists(entry()));
      continue;
    }
    ASSERT_EQ(test_support::error_of(enabled), "");
    EXPECT_EQ(fakes::glib_launch(entry(), record), (std::vector<std::string>{config.program.string(), "--background"}));
    // Clears both records, so the checks for a refused name that follows start from nothing.
    ASSERT_TRUE(shell::autostart_disable(config));
    EXPECT_FALSE(std::filesystem::exists(entry()));
  }
}

// An entry in the way that the switch did not write (another program's, or a link) is neither
// written over, written through nor removed; enabling says so and writes no Run value.
TEST_F(AutostartTest, AnEntryThatIsNotOursIsNeverWrittenOverNorRemoved) {
  deny_local_machine();
  const auto notes = config_home().parent_path() / "notes.txt";
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  // Used for the link whose target holds exactly our text: being a link must be enough to make the
  // entry foreign, whatever it contains.
  const auto own_text = shell::autostart_entry_text(config);
  // A link's target, or a file's bytes.
  const auto what_is_at = [](const std::filesystem::path& path) {
    return std::filesystem::is_symlink(path) ? "-> " + std::filesystem::read_symlink(path).string()
                                             : platform::read_file_bytes(path).value_or("<missing>");
  };
  // The other program's command contains "hydrel" on purpose, so recognising our entry by a loose
  // search for the name would fail here.
  const Case cases[] = {
      {"another program's entry", [&] { std::ofstream(entry()) << "[Desktop Entry]\nExec=/usr/bin/my-other-hydrel --tray\n"; }},
      {"a link to the user's file", [&] { std::filesystem::create_symlink(notes, entry()); }},
      {"a link to a file with our very text", [&] {
         std::ofstream(notes) << own_text;
         std::filesystem::create_symlink(notes, entry());
       }},
      {"a dangling link", [&] { std::filesystem::create_symlink(notes.parent_path() / "gone", entry()); }},
  };
  // The rows create their entries directly, before a successful enable could have made the folder.
  std::filesystem::create_directories(entry().parent_path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes a link itself and not its target, and does nothing in the first round, when no entry
    // exists.
    std::filesystem::remove(entry());
    // Written anew in each round and before arrange(), since one row replaces the notes with our
    // own text.
    std::ofstream(notes) << "my notes\n";
    c.arrange();
    const auto notes_before = platform::read_file_bytes(notes);
    const auto entry_before = what_is_at(entry());

    auto enabled = shell::autostart_enable(config);
    EXPECT_EQ(test_support::error_of(enabled),
              "An autostart entry that Hydrel did not write is in the way: " + entry().string());
    EXPECT_EQ(reg::get_value(Hive::CurrentUser, kRun, "Hydrel").error(), reg::kNotFound);

    // Our Run value, from an earlier enable, goes on disable; the entry stays.
    ASSERT_TRUE(reg::set_value(Hive::CurrentUser, kRun, "Hydrel", Value::string(expected_data())));
    ASSERT_TRUE(shell::autostart_disable(config));
    EXPECT_EQ(reg::get_value(Hive::CurrentUser, kRun, "Hydrel").error(), reg::kNotFound);
    EXPECT_EQ(what_is_at(entry()), entry_before);
    EXPECT_EQ(platform::read_file_bytes(notes), notes_before);
  }
}

// The desktop starts whatever is at the program's path: a program in a folder that another user
// can change gets no entry from any writer, nor a Run value from the switch.
TEST_F(AutostartTest, AProgramInAFolderOthersCanChangeGetsNoEntry) {
  deny_local_machine();
  const struct group* nogroup = ::getgrnam("nogroup");
  ASSERT_NE(nogroup, nullptr);
  const auto folder = config.program.parent_path();
  std::filesystem::create_directories(folder);
  ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), nogroup->gr_gid), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
  fakes::make_argument_recorder(config.program, config_home().parent_path() / "record");
  struct Case {
    const char* what;
    std::function<platform::Status()> write;
  };
  const Case cases[] = {
      {"the switch", [&] {
         auto enabled = shell::autostart_enable(config);
         EXPECT_EQ(reg::get_value(Hive::CurrentUser, kRun, "Hydrel").error(), reg::kNotFound);
         return enabled;
       }},
      {"an entry kept in step with our Run value", [&] {
         EXPECT_TRUE(reg::set_value(Hive::CurrentUser, kRun, "Hydrel", Value::string(expected_data())));
         return shell::autostart_sync_entry(config);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    (void)reg::delete_value(Hive::CurrentUser, kRun, "Hydrel");
    EXPECT_EQ(test_support::error_of(c.write()), platform::folder_not_safe(folder));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(entry())));
  }
}

// Two layers of escaping apply inside quotes. The argument a, backslash, quote, b first gets a
// backslash before each of the two special characters, which makes three backslashes and the
// quote; then each backslash is doubled, which makes six. A percent sign is doubled even without
// quotes, and an empty argument must appear as a pair of quotes or it would be lost.
TEST(AutostartEntryTest, TheExecValueRunsExactlyTheArguments) {
  struct Case {
    std::vector<std::string> args;
    std::string exec;
  };
  const Case cases[] = {
      {{"/usr/bin/Hydrel", "--background"}, "/usr/bin/Hydrel --background"},
      {{"/a b/Hydrel", "--background"}, "\"/a b/Hydrel\" --background"},
      {{"/bin/x", "two words", "a\\\"b", "100%"}, "/bin/x \"two words\" \"a\\\\\\\\\\\\\"b\" 100%%"},
      {{"/p/$HOME`x`", ""}, "\"/p/\\\\$HOME\\\\`x\\\\`\" \"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::desktop_exec_value(c.args), c.exec) << c.exec;
  }
}

// What we write, GLib reads back as exactly the arguments we wrote.
TEST(AutostartEntryTest, TheEntryReadsBackAsTheArgumentsItWasWrittenWith) {
  const std::vector<std::string> args = {"--background", "two words", "x\"y", "a\\b", "a\\", "$HOME", "`id`",
                                         "100%", "%f", "two\nlines", "tab\there", "cr\r", "", "' \"", "#x", "~", "-x"};
  for (const std::string& name : {std::string("Hydrel Install"), std::string("a \"b\" $c `d` \\e %f\ng")}) {
    const shell::AutostartConfig config{"Hydrel", "/home/u/" + name + "/Hydrel", args};
    std::vector<std::string> expected{config.program.string()};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(shell::desktop_entry_exec_args(shell::autostart_entry_text(config)), expected) << name;
  }
}

// The name becomes the file name of the entry, so a slash could place the file outside the
// autostart folder.
TEST(AutostartEntryTest, AnAppNameThatIsNotAPlainFileNameIsRefused) {
  for (const char* name : {"", "..", "../Hydrel", "a/b"})
    EXPECT_FALSE(shell::write_autostart_entry(shell::AutostartConfig{name, "/x", {}})) << name;
}

}  // namespace
