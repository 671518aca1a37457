/*
 * Runs whole installs in a private home and checks what they leave: files, shortcuts, registry
 * values and the state document after success, an unchanged tree after failure. Failures come from
 * two sides: things arranged in the home that the installer refuses, and a fault hook that gets
 * the name of each step and can answer with an error. The hook outlasts a single install, so it
 * has to be replaced or cleared before the next run that should succeed. The last tests do without
 * the fixture and call the state document and path functions directly.
 */
#include "install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app_image.h"
#include "install_location.h"
#include "installer_home.h"
#include "installer_state.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "state_document.h"

namespace setup_test {
namespace {

namespace fs = std::filesystem;
namespace reg = platform::registry;
using test_support::error_of;

class InstallTest : public InstallerHome {
 public:
  void SetUp() override {
    InstallerHome::SetUp();
    // The options ask for goal 8, so a run shows 5 replaced while sound and history, which no
    // option sets, are kept. reset() calls the virtual SetUp, so each case of a table starts with
    // this file too.
    write(state_file(), R"({"history":{"2025-01-01":3},"settings":{"goal":5,"sound":false}})");
  }
  // An absent file gives a text that no expected content equals, so the comparison fails readably
  // instead of dereferencing nothing.
  std::string text(const fs::path& path) const { return platform::read_file_bytes(path).value_or("<missing>"); }
  reg::Value value(std::string_view key, std::string_view name) const {
    return reg::get_value(reg::Hive::CurrentUser, key, name).value_or(reg::Value::string("<missing>"));
  }
  // Links are followed, and the zeroed st makes a path that cannot be examined give 0, which fails
  // the checks below.
  static unsigned mode(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
  }
};

TEST_F(InstallTest, WritesEveryPieceAndPreSeedsTheStateFile) {
  ASSERT_EQ(error_of(install()), "");
  const fs::path program = folder() / "Hydrel";
  EXPECT_EQ(text(program), setup::embedded_app_image());
  EXPECT_EQ(text(folder() / "Uninstall"), installer_bytes());
  EXPECT_EQ(text(folder() / "Hydrel.png"), setup::embedded_app_icon());
  EXPECT_EQ(mode(program) & 0111, 0111u);
  EXPECT_EQ(mode(folder() / "Uninstall") & 0111, 0111u);

  const std::string shortcut = "[Desktop Entry]\nType=Application\nName=Hydrel\nExec=" + program.string() +
                               "\nIcon=" + (folder() / "Hydrel.png").string() + "\n";
  EXPECT_EQ(text(applications() / "Hydrel.desktop"), shortcut);
  EXPECT_EQ(text(desktop() / "Hydrel.desktop"), shortcut);
  // The same command is written two ways: quoted for the registry, without quotes in the desktop
  // entry below.
  const std::string uninstall = "\"" + (folder() / "Uninstall").string() + "\" --uninstall";
  EXPECT_EQ(text(applications() / "app.hydrel.desktop_uninstall.desktop"),
            "[Desktop Entry]\nType=Application\nName=Uninstall Hydrel\nExec=" + (folder() / "Uninstall").string() +
                " --uninstall\nIcon=" + (folder() / "Hydrel.png").string() + "\n");

  const std::string key(setup::kUninstallKey);
  EXPECT_EQ(value(key, "DisplayName"), reg::Value::string("Hydrel"));
  EXPECT_EQ(value(key, "DisplayVersion"), reg::Value::string("0.1.0"));
  EXPECT_EQ(value(key, "DisplayIcon"), reg::Value::string(program.string()));
  EXPECT_EQ(value(key, "InstallLocation"), reg::Value::string(folder().string()));
  EXPECT_EQ(value(key, "UninstallString"), reg::Value::string(uninstall));
  EXPECT_EQ(value(key, "NoModify"), reg::Value::number(1));
  EXPECT_EQ(value(key, "NoRepair"), reg::Value::number(1));
  EXPECT_EQ(value(key, "DesktopLink"), reg::Value::number(1));
  const std::string run = "\"" + program.string() + "\" --background";
  EXPECT_EQ(value(setup::kRunKey, "Hydrel"), reg::Value::string(run));
  // The newlines at both ends pin the whole line, so extra arguments would fail; the rest of the
  // entry is left open.
  EXPECT_NE(text(autostart_entry()).find("\nExec=" + program.string() + " --background\n"), std::string::npos);

  // The seeded goal 5 becomes 8, interval and language come from the options, and nextDue is added
  // as 0. Members are in alphabetical order because nlohmann::json keeps objects sorted.
  EXPECT_EQ(text(state_file()), R"({
  "history": {
    "2025-01-01": 3
  },
  "nextDue": 0,
  "settings": {
    "goal": 8,
    "intervalMin": 30,
    "language": "de",
    "sound": false
  }
})");
  EXPECT_EQ(mode(state_file()), 0600u);  // the water history is private, as the application saves it
  // A temporary file left under this name would make the next install fail with "File exists", as
  // the stale file case below shows.
  EXPECT_FALSE(fs::exists(data_home() / "app.hydrel.desktop" / "hydrel.hydrel-installing"));
  EXPECT_EQ(setup::progress_stage().load(), 92);
}

TEST_F(InstallTest, WithoutTheChoicesThereIsNoDesktopShortcutNorRunValue) {
  ASSERT_EQ(error_of(install(options(false, false))), "");
  EXPECT_FALSE(fs::exists(desktop() / "Hydrel.desktop"));
  EXPECT_FALSE(reg::get_value(reg::Hive::CurrentUser, setup::kRunKey, "Hydrel"));
  EXPECT_FALSE(fs::exists(autostart_entry()));
  // The choice is recorded as 0, not left out: an absent value would come back as "<missing>" and
  // fail.
  EXPECT_EQ(value(setup::kUninstallKey, "DesktopLink"), reg::Value::number(0));
}

// The entry follows the Run value by the application's own rule: one switched off stays off.
TEST_F(InstallTest, ARunValueSwitchedOffInTheRegistryGetsNoAutostartEntry) {
  const std::vector<std::uint8_t> disabled{3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(reg::set_value(reg::Hive::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run",
                             "Hydrel", reg::Value::binary(disabled)));
  ASSERT_EQ(error_of(install()), "");
  EXPECT_TRUE(reg::get_value(reg::Hive::CurrentUser, setup::kRunKey, "Hydrel"));
  EXPECT_FALSE(fs::exists(autostart_entry()));
}

// A fault at each writing step leaves the home exactly as it was: files, modes, hive.
TEST_F(InstallTest, AFailureAtAnyWritingStepRollsEverythingBack) {
  // These names must match what the installer hands to the fault hook. "done" is not among them: a
  // run stopped there is complete and is kept, so there is nothing to roll back.
  const char* steps[] = {"Hydrel",        "Uninstall",      "icon",        "start menu shortcut", "desktop shortcut",
                         "state file",    "uninstall key",  "DisplayName", "DisplayVersion",      "DisplayIcon",
                         "InstallLocation", "UninstallString", "NoModify", "NoRepair",            "DesktopLink",
                         "uninstall entry", "Run value",    "rename"};
  for (const char* step : steps) {
    SCOPED_TRACE(step);
    // There is no reset between the steps: each round installs into what the last rollback left,
    // so a leftover would also disturb the rounds after it.
    const Tree before = tree();
    bool reached = false;
    // An empty Status lets the run go on to its next step. The hook refers to locals of this
    // round, so it must not outlive them into another install; the next round replaces it and
    // TearDown clears it.
    setup::set_install_fault_for_testing([&](std::string_view at) -> platform::Status {
      if (at != step) return {};
      reached = true;
      return platform::fail("injected");
    });
    EXPECT_EQ(error_of(install()), "injected");
    EXPECT_TRUE(reached);
    EXPECT_EQ(tree(), before);
  }
}

// A rollback may remove only what its own run created, so a folder that was there before has to
// outlive it. The last writing step is the one that fails, when there is most to undo.
TEST_F(InstallTest, AnExistingEmptyFolderIsUsedAndStaysOnRollback) {
  fs::create_directories(folder());
  const Tree before = tree();
  setup::set_install_fault_for_testing(
      [](std::string_view at) { return at == "rename" ? platform::Status(platform::fail("injected")) : platform::Status{}; });
  EXPECT_EQ(error_of(install()), "injected");
  EXPECT_EQ(tree(), before);
  setup::set_install_fault_for_testing({});
  EXPECT_EQ(error_of(install()), "");
}

// Refusals before anything is written, and failures of a writing step over something the user has.
TEST_F(InstallTest, RefusesWithItsTextAndChangesNothing) {
  const fs::path other = root() / "elsewhere";
  struct Case {
    const char* name;
    std::function<void(InstallTest&)> arrange;
    setup::Options options;
    std::string error;
    fs::path folder = {};
  };
  // Goals from 3 to 16 and intervals from 15 to 180 are allowed, so o(30, 2) and o(14, 8) each
  // miss by one in a single value while the other is well inside.
  auto o = [](std::uint32_t delay, std::uint32_t goal) { return setup::Options{true, true, delay, goal, "en", false}; };
  auto nothing = [](InstallTest&) {};
  // The inner lambda keeps its own copy of the text, since it runs in the loop below, after this
  // call has returned.
  auto state = [](std::string text) { return [text](InstallTest& t) { write(t.state_file(), text); }; };
  const Case cases[] = {
      {"recorded install", [](InstallTest&) {
         (void)reg::set_value(reg::Hive::CurrentUser, setup::kUninstallKey, "InstallLocation", reg::Value::string("/x"));
       }, options(), "installed"},
      {"goal 2", nothing, o(30, 2), "Invalid configuration"},
      {"goal 17", nothing, o(30, 17), "Invalid configuration"},
      {"delay 14", nothing, o(14, 8), "Invalid configuration"},
      {"delay 181", nothing, o(181, 8), "Invalid configuration"},
      {"relative folder", nothing, options(), "Invalid configuration", "Programs/Hydrel"},
      {"bare root", nothing, options(), "Invalid configuration", "/"},
      {"ends in ..", nothing, options(), "Invalid configuration", other / ".."},
      {"folder is a link", [other](InstallTest&) {
         fs::create_directories(other);
         fs::create_directory_symlink(other, other.parent_path() / "link");
       }, options(), "Invalid configuration", other.parent_path() / "link"},
      {"folder is a link, written with a trailing separator", [other](InstallTest&) {
         fs::create_directories(other);
         // The system follows a link when the path ends in a separator, so a check of "link/" as
         // written would see an ordinary folder.
         fs::create_directory_symlink(other, other.parent_path() / "link");
       }, options(), "Invalid configuration", other.parent_path() / "link" / ""},
      {"folder has an entry", [](InstallTest& t) { write(t.folder() / "mine.txt", "x"); }, options(), "Folder not empty"},
      {"a file in the folder's place", [](InstallTest& t) { write(t.folder(), "x"); }, options(), "Not a directory"},
      {"state file is an array", state("[1]"), options(), "Invalid preferences"},
      {"settings is a number", state(R"({"settings":4})"), options(), "Invalid preferences"},
      {"state file is not JSON", state("{"), options(),
       "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error while parsing object key - unexpected end of input; expected string literal"},
      {"startup value exists", [](InstallTest&) {
         (void)reg::set_value(reg::Hive::CurrentUser, setup::kRunKey, "Hydrel", reg::Value::number(0));
       }, options(false, false), "Startup entry exists"},
      {"the user's own autostart entry", [](InstallTest& t) { write(t.autostart_entry(), "[Desktop Entry]\nExec=/usr/bin/my-other-hydrel --tray\n"); },
       options(false, false), "Startup entry exists"},
      {"a link in the autostart entry's place", [](InstallTest& t) {
         write(t.root() / "notes.txt", "mine");
         fs::create_symlink(t.root() / "notes.txt", t.autostart_entry());
       }, options(), "Startup entry exists"},
      {"a dangling link in the autostart entry's place", [](InstallTest& t) {
         // fs::exists follows links and reports false here, so a check built on it alone would
         // take the place for free.
         fs::create_symlink(t.root() / "gone", t.autostart_entry());
       }, options(), "Startup entry exists"},
      {"the user's own uninstall entry", [](InstallTest& t) { write(t.paths().uninstall_entry, "mine"); }, options(),
       "File exists"},
      {"a link in the uninstall entry's place", [](InstallTest& t) {
         write(t.root() / "notes.txt", "mine");
         fs::create_symlink(t.root() / "notes.txt", t.paths().uninstall_entry);
       }, options(), "File exists"},
      {"menu shortcut exists", [](InstallTest& t) { write(t.applications() / "Hydrel.desktop", "mine"); }, options(),
       "Shortcut already exists"},
      {"desktop shortcut exists", [](InstallTest& t) { write(t.desktop() / "Hydrel.desktop", "mine"); }, options(),
       "Shortcut already exists"},
      {"key without location", [](InstallTest&) {
         (void)reg::set_value(reg::Hive::CurrentUser, setup::kUninstallKey, "DisplayName", reg::Value::string("Hydrel"));
       }, options(), "Registration exists"},
      {"stale temporary state file", [](InstallTest& t) {
         write(t.state_file().parent_path() / "hydrel.hydrel-installing", "stale");
       }, options(), "File exists"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    c.arrange(*this);
    const Tree before = tree();
    auto p = paths();
    p.folder = c.folder.empty() ? folder() : c.folder;
    EXPECT_EQ(error_of(setup::run_install(p, c.options, installer())), c.error);
    EXPECT_EQ(tree(), before);
  }
}

TEST_F(InstallTest, ADamagedRegistryIsReportedWithItsOwnTextAndNothingIsWritten) {
  write(hkcu_file(), "{\"keys\": [");
  const Tree before = tree();
  // The wording belongs to the registry code, so it is fetched by a call that meets the same
  // damaged hive, not spelled out here.
  EXPECT_EQ(error_of(install()), reg::key_exists(reg::Hive::CurrentUser, "").error());
  EXPECT_EQ(tree(), before);
}

TEST_F(InstallTest, TheBoundsOfGoalAndIntervalAreAccepted) {
  // Both lower limits go together, then both upper ones; one step further, 14 and 2 or 181 and 17,
  // is refused above. Each round needs a reset, since a recorded install is answered with
  // "installed".
  for (auto [delay, goal] : {std::pair{15u, 3u}, std::pair{180u, 16u}}) {
    reset();
    EXPECT_EQ(error_of(install(setup::Options{false, false, delay, goal, "en", false})), "");
  }
}

TEST(StateDocument, SkipsByteOrderMarksKeepsUnknownMembersAndSeedsMissingSettings) {
  fakes::PrivateHome home;
  const fs::path path = home.root() / "hydrel.json";
  // Two byte order marks stand before the text, and settings is null: unlike the number 4 refused
  // above, null counts as missing and is filled in.
  InstallerHome::write(path, "\xEF\xBB\xBF\xEF\xBB\xBF{\"zeta\":[1],\"settings\":null,\"alpha\":{\"b\":1,\"a\":2}}");
  auto document = setup::read_state_document(path);
  ASSERT_TRUE(document) << document.error();
  auto seeded = setup::seeded_state_document(*document, setup::Options{false, false, 45, 8, "fr", false});
  ASSERT_TRUE(seeded);
  EXPECT_EQ(*setup::state_document_text(*seeded), R"({
  "alpha": {
    "a": 2,
    "b": 1
  },
  "nextDue": 0,
  "settings": {
    "goal": 8,
    "intervalMin": 45,
    "language": "fr"
  },
  "zeta": [
    1
  ]
})");
  // A missing file reads as an empty object and not as an error, so a first install needs no state
  // file.
  EXPECT_EQ(*setup::read_state_document(home.root() / "missing.json"), nlohmann::json::object());
}

TEST(StateDocument, NestsAsDeepAsHydrelReadsAndNoDeeper) {
  fakes::PrivateHome home;
  const fs::path path = home.root() / "hydrel.json";
  // The document is the first level, so the arrays below "deep" make up the rest.
  auto with_levels = [](std::size_t levels) {
    // For 127 levels this gives 126 opening and 126 closing brackets inside the one object.
    return R"({"deep":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
  };
  InstallerHome::write(path, with_levels(127));
  auto document = setup::read_state_document(path);
  ASSERT_TRUE(document) << document.error();
  // Seeding must not push a document that was just readable over the limit: the settings object it
  // adds is only the second level.
  auto seeded = setup::seeded_state_document(*document, setup::Options{false, false, 45, 8, "fr", false});
  auto text = setup::state_document_text(*seeded);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(nlohmann::json::parse(*text)["deep"], (*document)["deep"]);

  InstallerHome::write(path, with_levels(128));
  EXPECT_EQ(error_of(setup::read_state_document(path)), "recursion limit exceeded");

  // A document built in memory is bounded on the way out as well.
  nlohmann::json deep = nlohmann::json::array();
  nlohmann::json* inner = &deep;
  // emplace_back returns the new innermost array, so each turn goes one level down and the loop
  // ends 200001 levels deep. inner stays valid because no array gets a second element that would
  // move the first. Writing this out by unbounded recursion could use up the stack.
  for (int i = 0; i < 200000; ++i) inner = &inner->emplace_back(nlohmann::json::array());
  EXPECT_EQ(error_of(setup::state_document_text(deep)), "recursion limit exceeded");
}

TEST(InstallPaths, WithoutADesktopFolderNeitherInstallNorUninstallCanRun) {
  fakes::PrivateHome home;
  test_support::ScopedEnv no_desktop("XDG_DESKTOP_DIR", std::nullopt);
  test_support::ScopedEnv no_home("HOME", std::nullopt);
  // This fails while the paths are still being worked out, before a run could be started with
  // them.
  EXPECT_EQ(error_of(setup::install_paths("/opt/Hydrel")), "Desktop");
}

}  // namespace
}  // namespace setup_test
