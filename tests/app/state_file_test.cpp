/*
 * Fixes the text form of the state record and the rules for reading and saving it. The text tests
 * compare state_to_text with exact bytes and parse the result back. The table of readings sends
 * each text through parse_state_text, which reports an error, and through load_state, which gives
 * the default record instead; read_settings is held to the same type rules on JSON that is already
 * parsed. The file tests work in a private home and judge a save by what is on disk afterwards:
 * content, links, modes and leftover files. The last tests cover the trimming of the history and
 * the key for the current day.
 */
#include "state_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "../platform/scoped_env.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "test_env.h"

namespace {

using app_lib::Data;
using app_lib::Settings;
namespace fs = std::filesystem;

// The UTF-8 byte order mark, as a std::string so that the rows below can join it to literals with
// +.
const std::string bom = "\xEF\xBB\xBF";

// The example record: default settings, two days, a reminder due.
Data example() {
  // Members not set here keep their defaults, so the golden text below fixes those defaults as
  // well.
  Data data;
  data.history = {{"2025-03-04", 8}, {"2025-03-05", 3}};
  data.nextDue = 1741181400;
  return data;
}

TEST(StateText, ExampleRecordIsWrittenByteForByte) {
  // Indentation is two spaces, members stand in this order rather than sorted by name, and no line
  // break follows the last brace. A change to any of these fails the comparison.
  const std::string golden =
      "{\n"
      "  \"settings\": {\n"
      "    \"language\": \"en\",\n"
      "    \"intervalMin\": 45,\n"
      "    \"goal\": 8,\n"
      "    \"glassMl\": 250,\n"
      "    \"startHour\": 9,\n"
      "    \"endHour\": 20,\n"
      "    \"sound\": true,\n"
      "    \"stopWhenGoalReached\": false,\n"
      "    \"monitorMode\": \"primary\"\n"
      "  },\n"
      "  \"history\": {\n"
      "    \"2025-03-04\": 8,\n"
      "    \"2025-03-05\": 3\n"
      "  },\n"
      "  \"nextDue\": 1741181400,\n"
      "  \"pausedUntil\": 0\n"
      "}";
  EXPECT_EQ(app_lib::state_to_text(example()), golden);
  EXPECT_EQ(app_lib::parse_state_text(golden), example());

  // Without days, lines 13 to 16 become one.
  Data empty = example();
  empty.history.clear();
  const std::string days = "  \"history\": {\n    \"2025-03-04\": 8,\n    \"2025-03-05\": 3\n  },\n";
  std::string without_days = golden;
  // Only the history lines are swapped, so the rest of the text has to stay identical to the
  // golden one.
  without_days.replace(golden.find(days), days.size(), "  \"history\": {},\n");
  EXPECT_EQ(app_lib::state_to_text(empty), without_days);
  EXPECT_EQ(app_lib::parse_state_text(without_days), empty);
}

TEST(StateText, NegativeAndExtremeIntegersAreWrittenPlain) {
  Data data;
  data.settings.intervalMin = -5;
  data.settings.goal = 4294967295u;
  // Both limits must come back exactly. A detour through a double would already turn
  // 9223372036854775807 into 9223372036854775808.
  data.nextDue = INT64_MIN;
  data.pausedUntil = INT64_MAX;
  const std::string text = app_lib::state_to_text(data);
  EXPECT_NE(text.find("\"intervalMin\": -5,"), std::string::npos);
  EXPECT_NE(text.find("\"goal\": 4294967295,"), std::string::npos);
  EXPECT_NE(text.find("\"nextDue\": -9223372036854775808,"), std::string::npos);
  // The brace in the pattern shows that pausedUntil is the last member and has no comma after it.
  EXPECT_NE(text.find("\"pausedUntil\": 9223372036854775807\n}"), std::string::npos);
  EXPECT_EQ(app_lib::parse_state_text(text), data);
}

TEST(StateText, TextsAreEscapedExactly) {
  struct Row {
    std::string value, written;
  };
  const Row rows[] = {
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
      {"\x7f", "\"\x7f\""},
      {"día 日本 😀", "\"día 日本 😀\""},
      {"/<>'", "\"/<>'\""},
  };
  for (const Row& row : rows) {
    Data data;
    data.settings.language = row.value;
    data.history[row.value] = 1;  // member names follow the same rules
    const std::string text = app_lib::state_to_text(data);
    EXPECT_NE(text.find("\"language\": " + row.written + ",\n"), std::string::npos) << row.written;
    // The history has one member here, so a line break and no comma follows its count.
    EXPECT_NE(text.find("    " + row.written + ": 1\n"), std::string::npos) << row.written;
    EXPECT_EQ(app_lib::parse_state_text(text), data) << row.written;
  }
}

// ---- reading ------------------------------------------------------------------------------

using Expect = std::function<void(Data&)>;  // empty: the text is unreadable
// One text and the change it should make to a default record: ReadingRules starts from Data{} and
// lets expect fill in what the text sets.
struct ReadRow {
  std::string name;
  std::string text;
  Expect expect;
};

// A record whose readable members come first, so that a partial read would show.
std::string with_settings(const std::string& settings) {
  // The argument is pasted in as it is, so a row can pass any JSON value or broken text in place
  // of an object.
  return R"({"nextDue": 5, "history": {"2025-03-05": 3}, "settings": )" + settings + "}";
}
// Repeats the two values that with_settings writes ahead of the settings; change both together.
void five_and_three(Data& d) {
  d.nextDue = 5;
  d.history = {{"2025-03-05", 3}};
}
// Expectation for a text made by with_settings: first the members around the settings, then the
// change within them. The lambda captures change by value because it outlives this call.
Expect settings_become(std::function<void(Settings&)> change) {
  return [change](Data& d) {
    five_and_three(d);
    change(d.settings);
  };
}
// A default-constructed std::function tests false, and ReadingRules branches on that.
const Expect unreadable;

// The enclosing object is a level too: a depth of 126 gives 127 levels, which are read, and 127
// gives 128, which are refused.
std::string nested_arrays(int depth) {
  return R"({"nextDue": 5, "x": )" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

std::vector<ReadRow> reading_rows() {
  std::string hundred_days = R"({"history": {)";
  Data hundred;
  // Days run backwards from 2025-03-05 to 2024-11-26, so the text is not in the order of the map.
  // Reading has to keep all hundred, more than the sixty that trim_history leaves: parsing does
  // not trim.
  for (int i = 0; i < 100; ++i) {
    const std::string key = platform::format_date(platform::date_minus_days({2025, 3, 5}, i));
    hundred_days += (i ? ", \"" : "\"") + key + "\": " + std::to_string(i);
    hundred.history[key] = static_cast<std::uint32_t>(i);
  }
  hundred_days += "}}";

  // Texts that contain NUL bytes carry an explicit length, since a literal would be cut at the
  // first one: 15 is the 14 characters of the record plus one NUL. Byte order marks are skipped at
  // the very start, but refused after a space or after the record. A repeated member makes
  // settings or the record unreadable, whereas in history a repeated key is allowed and its last
  // count wins.
  return {
      // bytes, byte order marks and whitespace
      {"empty", "", unreadable},
      {"whitespace only", " \t\r\n ", unreadable},
      {"byte order marks only", bom + bom + bom, unreadable},
      {"one byte order mark before a record", bom + R"({"nextDue": 5})", [](Data& d) { d.nextDue = 5; }},
      {"three byte order marks before a record", bom + bom + bom + R"({"nextDue": 5})", [](Data& d) { d.nextDue = 5; }},
      {"byte order mark after a space", " " + bom + R"({"nextDue": 5})", unreadable},
      {"byte order mark after the record", R"({"nextDue": 5})" + bom, unreadable},
      {"UTF-16", std::string("\xFF\xFE{\0}\0", 6), unreadable},
      {"invalid byte in a text", with_settings(R"({"language": "a)" "\xFF" R"("})"), unreadable},
      {"overlong encoding", with_settings(R"({"language": ")" "\xC0\xAF" R"("})"), unreadable},
      {"encoded surrogate", with_settings(R"({"language": ")" "\xED\xA0\x80" R"("})"), unreadable},
      {"truncated sequence", with_settings(R"({"language": ")" "\xE6\x97" R"("})"), unreadable},
      {"beyond U+10FFFF", with_settings(R"({"language": ")" "\xF4\x90\x80\x80" R"("})"), unreadable},
      {"stray byte outside texts", R"({"nextDue": 5})" "\x80", unreadable},
      {"non-ASCII texts", with_settings(R"({"language": "日本語", "monitorMode": "\u00e9\ud83d\ude00"})"),
       settings_become([](Settings& s) {
         s.language = "日本語";
         s.monitorMode = "é😀";
       })},
      {"lone surrogate escape", with_settings(R"({"language": "\ud800"})"), unreadable},
      {"raw control character in a text", with_settings("{\"language\": \"a\tb\"}"), unreadable},
      {"NUL after the record", std::string("{\"nextDue\": 5}\0", 15), unreadable},
      {"NUL and more after the record", std::string("{\"nextDue\": 5}\0{}", 17), unreadable},

      // strict JSON
      {"comment", R"({"nextDue": 5 /* soon */})", unreadable},
      {"line comment", "{\"nextDue\": 5 // soon\n}", unreadable},
      {"trailing comma", R"({"nextDue": 5,})", unreadable},
      {"single quotes", R"({'nextDue': 5})", unreadable},
      {"unquoted name", R"({nextDue: 5})", unreadable},
      {"form feed is no whitespace", "\f{\"nextDue\": 5}", unreadable},
      {"whitespace after the record", "{\"nextDue\": 5}\r\n \t", [](Data& d) { d.nextDue = 5; }},
      {"second object after the record", R"({"nextDue": 5}{})", unreadable},
      {"stray character after the record", R"({"nextDue": 5} x)", unreadable},
      {"127 levels", nested_arrays(126), [](Data& d) { d.nextDue = 5; }},
      {"128 levels", nested_arrays(127), unreadable},
      {"very deep", std::string(100000, '['), unreadable},

      // records
      {"installer's seed, members sorted by name",
       R"({"nextDue": 0, "settings": {"goal": 10, "intervalMin": 30, "language": "de"}})",
       [](Data& d) {
         // Members that the text leaves out, such as glassMl and the hours, keep their defaults,
         // and the order of the names does not matter.
         d.settings.goal = 10;
         d.settings.intervalMin = 30;
         d.settings.language = "de";
       }},
      {"escaped member name", R"({"next\u0044ue": 5})", [](Data& d) { d.nextDue = 5; }},
      {"names are case-sensitive", with_settings(R"({"Goal": 3, "GOAL": 4})"), settings_become([](Settings&) {})},
      {"unknown members skipped", R"({"extra": {"a": [1, {"b": null}], "c": -1.5e300}, "nextDue": 5,
                                      "settings": {"theme": "dark", "goal": 3}})",
       [](Data& d) {
         // Unknown members are dropped at both levels, yet they must still be valid JSON: the next
         // row fails on a trailing comma inside one.
         d.nextDue = 5;
         d.settings.goal = 3;
       }},
      {"unknown member with broken value", R"({"nextDue": 5, "extra": [1,]})", unreadable},
      {"two nextDue", R"({"nextDue": 5, "nextDue": 6})", unreadable},
      {"two goal in settings", with_settings(R"({"goal": 3, "goal": 3})"), unreadable},
      {"two unknown members of one name", R"({"nextDue": 5, "x": 1, "x": 1})", unreadable},
      {"one name in two records", with_settings(R"({"x": 1})").replace(1, 0, R"("x": 2, )"),
       [](Data& d) { five_and_three(d); }},
      {"settings as a string", R"({"nextDue": 5, "settings": "en"})", unreadable},
      {"settings as null", R"({"nextDue": 5, "settings": null})", unreadable},
      {"settings as an empty object", with_settings("{}"), settings_become([](Settings&) {})},
      {"settings as an empty array", with_settings("[]"), settings_become([](Settings&) {})},
      {"settings as an array", with_settings(R"(["fr", 30, 6])"), settings_become([](Settings& s) {
         // In the array form the position decides the member, in the order in which they are
         // written to the file. Positions past the end keep their defaults, here from glassMl
         // onwards.
         s.language = "fr";
         s.intervalMin = 30;
         s.goal = 6;
       })},
      {"settings as a full array",
       with_settings(R"(["fr", 30, 6, 300, 7, 22, false, true, "cursor"])"), settings_become([](Settings& s) {
         // Nine elements fill all nine settings; the row after this adds a tenth and is refused.
         s = Settings{"fr", 30, 6, 300, 7, 22, false, true, "cursor"};
       })},
      {"settings array too long", with_settings(R"(["fr", 30, 6, 300, 7, 22, false, true, "cursor", 1])"),
       unreadable},
      {"settings array with a wrong type", with_settings(R"(["fr", "30"])"), unreadable},
      {"record as an array of three", "[{}, {}, 0]", [](Data&) {}},
      {"record as a full array", R"([{"goal": 3}, {"2025-03-05": 2}, 7, 9])",
       [](Data& d) {
         // The record has an array form as well: settings, history, nextDue, pausedUntil. Three
         // elements leave pausedUntil at its default, and five are refused.
         d.settings.goal = 3;
         d.history = {{"2025-03-05", 2}};
         d.nextDue = 7;
         d.pausedUntil = 9;
       }},
      {"record as an empty array", "[]", [](Data&) {}},
      {"record array too long", "[{}, {}, 0, 0, 0]", unreadable},
      {"record as a string", R"("hydrel")", unreadable},
      {"record as a number", "5", unreadable},
      {"record as a boolean", "true", unreadable},
      {"record as null", "null", unreadable},

      // integers, booleans, texts
      {"goal -1", with_settings(R"({"goal": -1})"), unreadable},
      {"goal 8.5", with_settings(R"({"goal": 8.5})"), unreadable},
      {"goal 8.0", with_settings(R"({"goal": 8.0})"), unreadable},
      {"goal 8e0", with_settings(R"({"goal": 8e0})"), unreadable},
      {"goal as a quoted number", with_settings(R"({"goal": "8"})"), unreadable},
      {"goal null", with_settings(R"({"goal": null})"), unreadable},
      {"goal with a leading zero", with_settings(R"({"goal": 08})"), unreadable},
      {"goal with a plus sign", with_settings(R"({"goal": +8})"), unreadable},
      {"goal -0", with_settings(R"({"goal": -0})"), settings_become([](Settings& s) { s.goal = 0; })},
      {"goal 0, startHour 30, intervalMin -5", with_settings(R"({"goal": 0, "startHour": 30, "intervalMin": -5})"),
       settings_become([](Settings& s) {
         // Reading checks the type and its width, not whether a value makes sense, so an hour of
         // 30 or an interval of -5 is held as it stands. Code that uses these values has to apply
         // its own bounds, as the setup does for the interval.
         s.goal = 0;
         s.startHour = 30;
         s.intervalMin = -5;
       })},
      {"u32 at its limit", with_settings(R"({"glassMl": 4294967295})"),
       settings_become([](Settings& s) { s.glassMl = 4294967295u; })},
      {"u32 over its limit", with_settings(R"({"glassMl": 4294967296})"), unreadable},
      {"count over its limit", R"({"nextDue": 5, "history": {"2025-03-05": 4294967296}})", unreadable},
      {"negative count", R"({"nextDue": 5, "history": {"2025-03-05": -1}})", unreadable},
      {"i64 at its limits", R"({"nextDue": 9223372036854775807, "pausedUntil": -9223372036854775808})",
       [](Data& d) {
         // One step past either limit is an error, as the next two rows show; the number is
         // neither wrapped nor clamped.
         d.nextDue = INT64_MAX;
         d.pausedUntil = INT64_MIN;
       }},
      {"i64 over its limit", R"({"nextDue": 9223372036854775808})", unreadable},
      {"i64 under its limit", R"({"nextDue": -9223372036854775809})", unreadable},
      {"nextDue negative", R"({"nextDue": -5})", [](Data& d) { d.nextDue = -5; }},
      {"nextDue as a text", R"({"nextDue": "5"})", unreadable},
      {"sound as 1", with_settings(R"({"sound": 1})"), unreadable},
      {"sound as a text", with_settings(R"({"sound": "true"})"), unreadable},
      {"sound null", with_settings(R"({"sound": null})"), unreadable},
      {"language as a number", with_settings(R"({"language": 5})"), unreadable},
      {"unknown texts held", with_settings(R"({"monitorMode": "Cursor", "language": "xx", "sound": false,
                                               "stopWhenGoalReached": true})"),
       settings_become([](Settings& s) {
         // Texts are not compared with a list of known values, so code that uses them has to cope
         // with unknown ones.
         s.monitorMode = "Cursor";
         s.language = "xx";
         s.sound = false;
         s.stopWhenGoalReached = true;
       })},

      // history
      {"history as an array", R"({"nextDue": 5, "history": []})", unreadable},
      {"history as null", R"({"nextDue": 5, "history": null})", unreadable},
      {"the same day twice", R"({"history": {"2025-03-05": 1, "2025-03-04": 2, "2025-03-05": 7}})",
       [](Data& d) { d.history = {{"2025-03-04", 2}, {"2025-03-05", 7}}; }},
      {"keys that are no dates", R"({"history": {"note": 4, "2025-03-05": 1, "": 2}})",
       [](Data& d) { d.history = {{"", 2}, {"2025-03-05", 1}, {"note", 4}}; }},
      {"a hundred days, all kept", hundred_days, [hundred](Data& d) { d.history = hundred.history; }},
  };
}

class StateFile : public ::testing::Test {
 protected:
  // Must stay the first member: root and path are worked out from the private home, and members
  // are initialised in the order of their declaration.
  fakes::PrivateHome home;
  const fs::path root = home.root();
  const fs::path path = platform::app_data_dir("app.hydrel.desktop").value() / "hydrel.json";

  void put(std::string_view bytes) {
    // The stream would not create the folder. Opening it cuts an existing file to nothing, so each
    // row's text replaces the one before, and binary mode leaves the bytes alone.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
};

TEST_F(StateFile, ReadingRules) {
  for (const ReadRow& row : reading_rows()) {
    // The same bytes go through both readers, once from memory and once from the file, so the two
    // cannot drift apart in what they accept.
    const auto parsed = app_lib::parse_state_text(row.text);
    put(row.text);
    const Data loaded = app_lib::load_state(path);
    if (row.expect) {
      Data expected;
      row.expect(expected);
      EXPECT_EQ(test_support::error_of(parsed), "") << row.name;
      EXPECT_EQ(loaded, expected) << row.name;
    } else {
      EXPECT_FALSE(parsed) << row.name;
      // load_state gives no sign of the failure. The record must be the default as a whole: the
      // nextDue of 5 that with_settings puts first would show here if a partial read leaked
      // through.
      EXPECT_EQ(app_lib::state_to_text(loaded), app_lib::state_to_text(Data{})) << row.name;
    }
  }
}

TEST(ReadSettings, ReadsAParsedValueByTheFileRules) {
  using nlohmann::json;
  struct Row {
    const char* name;
    json value;
    std::function<void(Settings&)> expect;  // empty: an error
    std::string error = {};                  // checked when given
  };
  // These values are already parsed, so syntax plays no part, while types and ranges follow the
  // rules of the file. A message names the value found, the type expected and the member. The
  // array form reports the member too: json::array({30}) fails at `language`, the name of its
  // first position.
  const Row rows[] = {
      {"empty object", json::object(), [](Settings&) {}},
      {"members and unknown ones", json{{"goal", 3}, {"extra", {1, 2}}, {"language", "pl"}},
       [](Settings& s) {
         s.goal = 3;
         s.language = "pl";
       }},
      {"array form", json::array({"de", 30}), [](Settings& s) {
         s.language = "de";
         s.intervalMin = 30;
       }},
      {"empty array", json::array(), [](Settings&) {}},
      {"array too long", json::array({"de", 30, 8, 250, 9, 20, true, false, "primary", 0}), {},
       "invalid length 10, expected at most 9 elements in array"},
      {"quoted number", json{{"goal", "8"}}, {}, "invalid type: string \"8\", expected u32 at `goal`"},
      {"null member", json{{"sound", nullptr}}, {}, "invalid type: null, expected a boolean at `sound`"},
      {"negative u32", json{{"goal", -1}}, {}, "invalid value: integer `-1`, expected u32 at `goal`"},
      {"u32 too large", json{{"endHour", 4294967296LL}}, {}},
      {"i64 too large", json{{"intervalMin", 9223372036854775808ULL}}, {}},
      {"floating point", json{{"goal", 8.0}}, {}},
      {"wrong type in the array form", json::array({30}), {}, "invalid type: integer `30`, expected a string at `language`"},
      {"a string", json("en"), {}, "invalid type: string \"en\", expected struct Settings"},
      {"null", json(nullptr), {}},
  };
  for (const Row& row : rows) {
    const auto settings = app_lib::read_settings(row.value);
    if (row.expect) {
      Settings expected;
      row.expect(expected);
      EXPECT_EQ(settings, expected) << row.name;
    } else {
      ASSERT_FALSE(settings) << row.name;
      EXPECT_FALSE(settings.error().empty()) << row.name;
      // Rows without a message still have to fail with some text, but its wording is left open.
      if (!row.error.empty()) {
        EXPECT_EQ(settings.error(), row.error) << row.name;
      }
    }
  }
}

// ---- files --------------------------------------------------------------------------------

TEST_F(StateFile, MissingFileOrFolderGivesTheDefaultRecord) {
  EXPECT_EQ(app_lib::load_state(path), Data{});
  EXPECT_EQ(app_lib::load_state(root / "no" / "such" / "folder" / "hydrel.json"), Data{});
  // The check covers the first load above: a missing file must not lead to a new folder.
  EXPECT_FALSE(fs::exists(path.parent_path()));  // reading creates nothing
}

// stat follows links, so for a link this is the mode of its target. The mask drops the file type
// and keeps the permission bits together with setuid, setgid and sticky.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST_F(StateFile, FirstSaveCreatesTheFolderAndTheFilePrivate) {
  app_lib::save_state(path, example());
  EXPECT_EQ(platform::read_file_bytes(path), app_lib::state_to_text(example()));
  EXPECT_EQ(app_lib::load_state(path), example());
  // A single entry means that the save left no temporary file beside the record.
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
  // The water history is nobody else's business.
  EXPECT_EQ(mode_of(path.parent_path()), 0700u);
  EXPECT_EQ(mode_of(path), 0600u);
}

// A save replaces the content, not what the file is.
TEST_F(StateFile, SaveKeepsTheFilesLinkAndMode) {
  struct Row {
    const char* name;
    std::function<fs::path()> prepare;  // gives the file that must get the content
    mode_t mode;
  };
  // Lies outside the folder of the record, so following the link and replacing it lead to
  // different places.
  const fs::path dotfiles = root / "dotfiles" / "hydrel.json";
  const Row rows[] = {
      {"symbolic link",
       [&] {
         fs::create_directories(dotfiles.parent_path());
         std::ofstream(dotfiles) << "{}";
         ::chmod(dotfiles.c_str(), 0600);
         fs::create_directories(path.parent_path());
         // A relative link is resolved from the folder that holds it, not from the working
         // directory; two levels up from there is the root.
         fs::create_symlink("../../dotfiles/hydrel.json", path);
         return dotfiles;
       },
       0600},
      {"link to a link to a file not there yet",
       [&] {
         fs::create_directories(dotfiles.parent_path());
         fs::create_directories(path.parent_path());
         // Two links in a row with nothing at their end: the save has to follow both and create
         // the file there, with the mode 0600 of a new record.
         fs::create_symlink(dotfiles, root / "dotfiles" / "link");
         fs::create_symlink(root / "dotfiles" / "link", path);
         return dotfiles;
       },
       0600},
      {"group-readable file", [&] { put("{}"); ::chmod(path.c_str(), 0640); return path; }, 0640},
      {"private file", [&] { put("{}"); ::chmod(path.c_str(), 0600); return path; }, 0600},
  };
  for (const Row& row : rows) {
    // Each row starts from nothing; create_symlink, for one, throws when something is already at
    // the path.
    fs::remove_all(root / "dotfiles");
    fs::remove_all(path.parent_path());
    const fs::path target = row.prepare();
    app_lib::save_state(path, example());
    // Read at the target and not through the path: a save that put a plain file in place of the
    // link would leave the old content here.
    EXPECT_EQ(platform::read_file_bytes(target), app_lib::state_to_text(example())) << row.name;
    EXPECT_EQ(mode_of(target), row.mode) << row.name;
    if (target != path) {
      EXPECT_TRUE(fs::is_symlink(path)) << row.name;
    }
    // The whole tree is searched, since a temporary file could be left beside the link or beside
    // its target.
    for (const auto& entry : fs::recursive_directory_iterator(root))
      EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << row.name << ": " << entry.path();
  }
}

TEST_F(StateFile, UnreadableFileStaysUntilTheFirstSave) {
  // Well-formed JSON after the mark, but a goal of 8.5 is no u32, which makes the whole record
  // unreadable.
  const std::string unreadable_text = bom + R"({"nextDue": 5, "settings": {"goal": 8.5}})";
  put(unreadable_text);
  EXPECT_EQ(app_lib::load_state(path), Data{});
  // Loading falls back to the defaults without writing them, so the user's text stays on disk
  // until something saves.
  EXPECT_EQ(platform::read_file_bytes(path), unreadable_text);
  app_lib::save_state(path, Data{});
  EXPECT_EQ(platform::read_file_bytes(path), app_lib::state_to_text(Data{}));
}

// A save that cannot replace the file changes nothing; once the way is clear the next save
// writes the record whole.
TEST_F(StateFile, FailedSaveChangesNothingAndTheNextOneWritesWhole) {
  // One obstacle to saving. block sets it up, and unblock removes just that obstacle, so the
  // second save can go to the same path.
  struct Block {
    const char* name;
    std::function<fs::path()> block;  // gives the path to save to
    std::function<void()> unblock;
    bool needs_non_root = false;
  };
  const fs::path folder = root / "data";
  const Block blocks[] = {
      {"folder path is a file",
       [&] {
         std::ofstream(folder) << "in the way";
         return folder / "hydrel.json";
       },
       [&] { fs::remove(folder); }},
      {"file path is a folder",
       [&] {
         // The x inside keeps the folder from being empty, so a plain remove of it would fail as
         // well.
         fs::create_directories(folder / "hydrel.json" / "x");
         return folder / "hydrel.json";
       },
       [&] { fs::remove_all(folder / "hydrel.json"); }},
      {"read-only folder",
       [&] {
         fs::create_directories(folder);
         std::ofstream(folder / "hydrel.json") << "old";
         // Without the write bit no file can be created or renamed in the folder; read and execute
         // stay so that the listing below still works. Root is not bound by the bit, hence the
         // flag on this row.
         fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
         return folder / "hydrel.json";
       },
       [&] { fs::permissions(folder, fs::perms::owner_all); }, true},
      // Refused even to root: the user made the file read-only.
      {"read-only file",
       [&] {
         fs::create_directories(folder);
         std::ofstream(folder / "hydrel.json") << "old";
         // Replacing a file by a rename asks for write permission on the folder, not on the file.
         // This row therefore fails if save_state relies on the rename alone and does not look at
         // the file's own mode.
         fs::permissions(folder / "hydrel.json", fs::perms::owner_read);
         return folder / "hydrel.json";
       },
       [&] { fs::permissions(folder / "hydrel.json", fs::perms::owner_read | fs::perms::owner_write); }},
  };
  for (const Block& b : blocks) {
    if (b.needs_non_root && ::geteuid() == 0) continue;  // root writes anyway
    // Relies on the round before having ended with unblock: a folder without its write bit could
    // not be emptied.
    fs::remove_all(folder);
    const fs::path target = b.block();
    // Starts at the root and goes through all folders, so a stray file anywhere in the private
    // home shows up. Directory order is unspecified, hence the sort.
    const auto listing = [&] {
      std::vector<std::string> names;
      for (const auto& e : fs::recursive_directory_iterator(root)) names.push_back(e.path().string());
      std::sort(names.begin(), names.end());
      return names;
    };
    const auto before = listing();
    // In the first row nothing can be read at the target, so there the later comparison is between
    // two failed reads.
    const auto old_bytes = platform::read_file_bytes(target);
    Data data = example();
    app_lib::save_state(target, data);
    EXPECT_EQ(listing(), before) << b.name;
    EXPECT_EQ(platform::read_file_bytes(target), old_bytes) << b.name;
    EXPECT_EQ(data, example()) << b.name;

    b.unblock();
    // The same data is saved again: the earlier failure must leave nothing behind that stops this
    // save.
    app_lib::save_state(target, data);
    EXPECT_EQ(app_lib::load_state(target), example()) << b.name;
  }
}

TEST(TrimHistory, KeepsTheSixtyGreatestKeys) {
  app_lib::History history;
  // Starting at 1000 gives each number four digits, so that text order matches number order; with
  // plain numbers "2024-10" would sort before "2024-9".
  for (int day = 0; day < 100; ++day) history["2024-" + std::to_string(1000 + day)] = 1;
  history["note"] = 4;  // sorts after every day key
  // Must be built before the trim. Of 101 keys in ascending order the 41 smallest are skipped,
  // which leaves 60: the days 1041 to 1099 and "note".
  app_lib::History expected(std::next(history.begin(), 41), history.end());
  app_lib::trim_history(history);
  EXPECT_EQ(history, expected);
  EXPECT_EQ(history.size(), 60u);
  EXPECT_EQ(history.count("note"), 1u);
  // At exactly sixty entries a second trim has nothing to remove.
  app_lib::trim_history(history);
  EXPECT_EQ(history, expected);
}

TEST(TodayKey, IsTheLocalDateOfTheClock) {
  fakes::TestClock clock(1740785400, 3600);  // 00:30 in Berlin
  const std::string march = app_lib::today_key();
  // The instant stays the same and only the offset changes: it is 23:30 UTC on Feb 28, so without
  // the hour the key falls back to the day before.
  clock.set_offset(0);
  const std::string february = app_lib::today_key();
  EXPECT_EQ(march, "2025-03-01");
  EXPECT_EQ(february, "2025-02-28");
}

}  // namespace
