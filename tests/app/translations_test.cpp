/*
 * Checks the stored translation dictionary, the copy compiled into the program, the overlay that
 * rewords it, and the lookup that picks one text. The tables below hold the expected languages,
 * keys, English texts and selected foreign texts, and the first test compares the file on disk
 * with them. Later tests start from that same file: they merge linux.json into it with
 * apply_overlay and expect load_translations to return the same result. Overlay merging and lookup
 * fallback are also tried on small inline dictionaries, so those rules show without the shipped
 * texts.
 */
#include "translations.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hydrel_translations_json.h"

namespace {

using nlohmann::ordered_json;

// Binary mode keeps the CR bytes that the line ending checks depend on. EXPECT is used because
// ASSERT needs a function returning void, so an unreadable file records a failure and yields an
// empty string, which the caller must be ready for.
std::string read_translations_file(const char* name) {
  std::ifstream in(std::string(HYDREL_SOURCE_DIR "/shared/translations/") + name, std::ios::binary);
  EXPECT_TRUE(in) << name << " is not readable";
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string read_dictionary_file() { return read_translations_file("translations.json"); }

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Counts matches that do not overlap, since each search resumes behind the previous match. The
// part must not be empty: the step would then be zero and the loop would find the same place
// forever.
std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Every key in its stored order, with the English text.
constexpr std::array<std::pair<std::string_view, std::string_view>, 59> kEnglish{{
    {"code", "en"},
    {"name", "English"},
    {"start", "Get started"},
    {"next", "Continue"},
    {"install", "Install Hydrel"},
    {"remove", "Uninstall Hydrel"},
    {"open", "Open Hydrel"},
    {"cancel", "Cancel"},
    {"close", "Close"},
    {"welcome", "Welcome to"},
    {"tag", "Drink more. Think less."},
    {"lead", "A tiny glass at the top of your screen reminds you to drink."},
    {"before", "Before we ~begin"},
    {"account", "Windows account"},
    {"info", "Hydrel will be installed for your Windows account. You can remove it in Settings → Apps."},
    {"local", "Local data"},
    {"privacy", "Your preferences and water history are stored on this PC."},
    {"confirm", "I understand"},
    {"rhythm", "Find your ~rhythm."},
    {"startup", "Start Hydrel with Windows"},
    {"shortcut", "Create a desktop shortcut"},
    {"interval", "Remind me every"},
    {"goal", "Daily goal"},
    {"glasses", "glasses"},
    {"folder", "Installation folder"},
    {"browse", "Browse"},
    {"installing", "Installing"},
    {"removing", "Uninstalling"},
    {"ready", "Hydrel is ~ready!"},
    {"first", "Reminder interval"},
    {"erase", "Also delete settings and history"},
    {"bye", "Thanks and ~see you!"},
    {"removed", "Hydrel and its shortcuts will be removed."},
    {"kept", "Your settings and history were kept."},
    {"deleted", "Hydrel and your data were removed."},
    {"later", "Later"},
    {"drink", "Drink"},
    {"break", "Water break?"},
    {"nice", "Nice one!"},
    {"today", "Today"},
    {"settings", "Settings"},
    {"log", "Log a glass"},
    {"undo", "Undo"},
    {"pause", "Pause for 1 hour"},
    {"resume", "Resume"},
    {"due", "Next reminder"},
    {"from", "From"},
    {"until", "Until"},
    {"sound", "Sound"},
    {"preview", "Preview reminder"},
    {"quit", "Quit Hydrel"},
    {"language", "Language"},
    {"failed", "Couldn’t finish. Check the folder and try again."},
    {"exitFirst", "Quit Hydrel from the tray, then try again."},
    {"busy", "Preparing the folder…"},
    {"copy", "Copying files…"},
    {"save", "Saving settings…"},
    {"clean", "Removing shortcuts…"},
    {"check", "Checking files…"},
}};

// The order matters as well as the content: the dictionary's top-level members must come in this
// sequence. Each pair is also what the entry must give for its own code and name keys.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kLanguages{{
    {"en", "English"},  {"fr", "Français"}, {"es", "Español"},  {"de", "Deutsch"},
    {"it", "Italiano"}, {"pt", "Português"}, {"nl", "Nederlands"}, {"pl", "Polski"},
    {"tr", "Türkçe"},   {"ru", "Русский"},   {"ja", "日本語"},     {"zh", "简体中文"},
    {"ko", "한국어"},    {"id", "Bahasa Indonesia"}, {"hi", "हिन्दी"}, {"vi", "Tiếng Việt"},
    {"ar", "العربية"},
}};

// The views point at string literals, so the table owns no text and needs no construction at run
// time.
struct Quoted {
  std::string_view code, key, text;
};

// Texts of other languages that must stand exactly as given.
constexpr Quoted kQuoted[] = {
    {"fr", "log", "Ajouter un verre"},    {"de", "log", "Glas eintragen"},
    {"ja", "log", "記録する"},            {"ar", "log", "تسجيل كوب"},
    {"fr", "open", "Ouvrir Hydrel"},      {"de", "open", "Hydrel öffnen"},
    {"ja", "open", "Hydrel を開く"},      {"ar", "open", "فتح Hydrel"},
    {"fr", "pause", "Pause d’une heure"}, {"de", "pause", "1 Stunde pausieren"},
    {"ja", "pause", "1時間停止"},         {"ar", "pause", "إيقاف مؤقت لساعة"},
    {"fr", "resume", "Reprendre"},        {"de", "resume", "Weiter"},
    {"ja", "resume", "再開"},             {"ar", "resume", "استئناف"},
    {"fr", "quit", "Quitter Hydrel"},     {"de", "quit", "Hydrel beenden"},
    {"ja", "quit", "Hydrel を終了"},      {"ar", "quit", "الخروج من Hydrel"},
    {"fr", "before", "Avant de ~commencer"}, {"de", "before", "Bevor es ~losgeht"},
    {"ja", "before", "始める~前に"},      {"ar", "before", "قبل أن ~نبدأ"},
    {"fr", "ready", "Hydrel est ~prêt !"}, {"de", "ready", "Hydrel ist ~bereit!"},
    {"ja", "ready", "準備~完了！"},       {"ar", "ready", "تطبيق Hydrel ~جاهز!"},
    {"fr", "glasses", "verres"},          {"de", "glasses", "Gläser"},
    {"ja", "glasses", "杯"},              {"ar", "glasses", "أكواب"},
    {"pl", "glasses", "szkl."},           {"ru", "glasses", "стак."},
};

// Keys whose text must carry exactly one ~ in every language; any other key must have none. A new
// heading has to be added here as well as to the dictionary.
constexpr std::string_view kHeadings[] = {"before", "rhythm", "ready", "bye"};
constexpr std::string_view kStatusTexts[] = {"busy", "copy", "save", "clean", "check"};
// Direction marks and embeddings: LRM, RLM, ALM, LRE..RLO, LRI..PDI.
constexpr std::string_view kDirectionMarks[] = {"\u200E", "\u200F", "\u061C", "\u202A", "\u202B", "\u202C",
                                                "\u202D", "\u202E", "\u2066", "\u2067", "\u2068", "\u2069"};

bool is_heading(std::string_view key) {
  for (auto h : kHeadings) if (h == key) return true;
  return false;
}

TEST(TranslationDictionary, FileFollowsEveryRule) {
  const std::string bytes = read_dictionary_file();
  ASSERT_FALSE(bytes.empty());

  // Stored form: no BOM, CRLF on every line including the last, nothing escaped, and
  // exactly the two-space pretty form of its own content.
  EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
  // Together with the comparison below, this fixes the end of the file: one closing brace, one
  // CRLF and nothing after it.
  EXPECT_TRUE(bytes.ends_with("}\r\n"));
  // If LF and CRLF occur equally often, each LF has a CR before it. The next line does the same
  // for CR, so a lone CR fails too.
  EXPECT_EQ(count_of(bytes, "\n"), count_of(bytes, "\r\n"));
  EXPECT_EQ(count_of(bytes, "\r"), count_of(bytes, "\r\n"));
  EXPECT_FALSE(contains(bytes, "\\u"));
  // The ordered type keeps members as they stand in the file. The plain json type sorts its keys,
  // which would hide a wrong order and make the dump below differ from the file.
  const ordered_json doc = ordered_json::parse(bytes);
  std::string pretty = doc.dump(2);
  // The insert moves the LF one place on, so the search resumes two places after the old position.
  // In "{\n" the LF is at 1; after the insert it is at 2, and the search goes on from 3. Resuming
  // at 1 or 2 would find the same LF again and never end.
  for (auto at = pretty.find('\n'); at != std::string::npos; at = pretty.find('\n', at + 2)) pretty.insert(at, "\r");
  // dump writes no final line break, so it is added here. Comparing whole texts also catches odd
  // indentation, stray spaces and a key given twice, because the parsed object keeps one member
  // per key.
  EXPECT_EQ(bytes, pretty + "\r\n");

  ASSERT_TRUE(doc.is_object());
  std::vector<std::string> codes;
  for (const auto& [code, entry] : doc.items()) codes.push_back(code);
  std::vector<std::string> expected_codes;
  for (const auto& [code, name] : kLanguages) expected_codes.emplace_back(code);
  // A fatal check, because the loop below calls at() for each expected code and that throws when a
  // member is missing.
  ASSERT_EQ(codes, expected_codes);

  std::vector<std::string> expected_keys;
  for (const auto& [key, text] : kEnglish) expected_keys.emplace_back(key);

  for (const auto& [code, name] : kLanguages) {
    SCOPED_TRACE(std::string(code));
    const ordered_json& entry = doc.at(std::string(code));
    ASSERT_TRUE(entry.is_object());
    std::vector<std::string> keys;
    for (const auto& [key, value] : entry.items()) {
      keys.push_back(key);
      EXPECT_TRUE(value.is_string()) << key;
    }
    // Compares names and order in one step. It is fatal so that the lookups by key that follow can
    // rely on every key being there.
    ASSERT_EQ(keys, expected_keys);
    EXPECT_EQ(entry.at("code"), code);
    EXPECT_EQ(entry.at("name"), name);

    for (const auto& [key, english] : kEnglish) {
      SCOPED_TRACE(std::string(key));
      const std::string text = entry.at(std::string(key));
      EXPECT_FALSE(text.empty());
      if (code == "en") {
        EXPECT_EQ(text, english);
      }
      // The marker is counted, not just looked for, so a heading with two of them fails just as
      // one without does. For example, "Before we ~begin" gives 1.
      EXPECT_EQ(count_of(text, "~"), is_heading(key) ? 1u : 0u);
      // The product keeps its Latin name; only the heading `ready` may leave it out (as in "準備~完了！").
      if (contains(english, "Hydrel") && key != "ready") {
        EXPECT_TRUE(contains(text, "Hydrel"));
      }
      // Plain text: no slot for a number or a name.
      for (auto slot : {"{", "}", "%"}) EXPECT_FALSE(contains(text, slot));
      // Typographic apostrophe and ellipsis only.
      EXPECT_FALSE(contains(text, "'"));
      EXPECT_FALSE(contains(text, "..."));
      for (auto mark : kDirectionMarks) EXPECT_FALSE(contains(text, mark));
      if (code == "ja" || code == "zh") {
        // These are the ASCII forms; full-width marks such as ！ have other bytes and pass.
        // Searching by byte is sound in UTF-8, where an ASCII byte is never part of a longer
        // character.
        for (auto mark : {".", ",", "!", "?", ":", ";", "(", ")"}) EXPECT_FALSE(contains(text, mark)) << mark;
      }
      if (code == "es") {
        // Spanish opens an exclamation or question with an inverted mark, so both marks must be
        // present or both absent. Their number and position are not compared.
        EXPECT_EQ(contains(text, "!"), contains(text, "¡"));
        EXPECT_EQ(contains(text, "?"), contains(text, "¿"));
      }
    }
    for (auto key : kStatusTexts) EXPECT_TRUE(entry.at(std::string(key)).get<std::string>().ends_with("…")) << key;

    const std::string info = entry.at("info");
    const bool arabic = code == "ar";
    // The arrow in the settings path follows the reading direction: Arabic runs right to left and
    // needs ←, the other languages need →. Each text is checked for the wrong arrow too.
    EXPECT_EQ(contains(info, "←"), arabic);
    EXPECT_EQ(contains(info, "→"), !arabic);
    EXPECT_TRUE(contains(info, "Windows"));
  }

  for (const auto& q : kQuoted) {
    EXPECT_EQ(doc.at(std::string(q.code)).at(std::string(q.key)), q.text) << q.code << "." << q.key;
  }
}

// The embedded array must equal the file byte for byte, so a changed dictionary with an old
// generated header fails here. The second half repeats the merge with linux.json and compares it
// with what the program loads.
TEST(TranslationDictionary, BuiltInCopyIsTheFile) {
  const std::string bytes = read_dictionary_file();
  const std::string_view embedded(reinterpret_cast<const char*>(hydrel_translations_json), hydrel_translations_json_size);
  EXPECT_EQ(embedded, bytes);
  // The size leaves out a closing zero byte, so the array holds at least one element more than the
  // size says.
  EXPECT_EQ(hydrel_translations_json[hydrel_translations_json_size], '\0');

  // Plain json is enough here, because this comparison is about members and values, not their
  // order.
  nlohmann::json expected = nlohmann::json::parse(bytes);
  app_lib::apply_overlay(expected, nlohmann::json::parse(read_translations_file("linux.json")));
  const nlohmann::json& first = app_lib::load_translations();
  EXPECT_EQ(first, expected);
  // Equal addresses show that both calls return one shared object, not a fresh parse each time.
  EXPECT_EQ(&first, &app_lib::load_translations());
}

// What this build shows: the texts that name Windows or a PC are replaced in every language, and
// no text left names Windows, a PC or the Settings → Apps path.
TEST(TranslationDictionary, LinuxWordingNamesNoOtherSystem) {
  const nlohmann::json original = nlohmann::json::parse(read_dictionary_file());
  const nlohmann::json& shown = app_lib::load_translations();
  // The overlay may change texts but not add or drop a language; the entry size check below says
  // the same for keys.
  ASSERT_EQ(shown.size(), kLanguages.size());
  for (const auto& [code, entry] : shown.items()) {
    SCOPED_TRACE(code);
    ASSERT_EQ(entry.size(), kEnglish.size());
    // `privacy` already says "computer" in some languages and may stay as it was.
    for (auto key : {"startup", "account", "info"}) EXPECT_NE(entry.at(key), original.at(code).at(key)) << key;
    EXPECT_TRUE(contains(entry.at("startup").get<std::string>(), "Hydrel"));
    // The English words are expected in every language, not a translation of them.
    EXPECT_TRUE(contains(entry.at("info").get<std::string>(), "Uninstall Hydrel"));
    for (const auto& [key, text] : entry.items()) {
      const std::string t = text;
      // The search is case-sensitive and matches inside words, hence both PC and pc. A word such
      // as "upcoming" would also fail because it contains pc.
      for (auto word : {"Windows", "PC", "pc", "ПК", "→", "←", "'"}) EXPECT_FALSE(contains(t, word)) << key << ": " << t;
    }
  }
}

// Covers three outcomes of one merge: b is replaced while a stays, fr is left alone because its
// value is not an object, and xx is not added because the dictionary lacks it.
TEST(TranslationDictionary, OverlayReplacesOnlyTheTextsItGives) {
  nlohmann::json dictionary = nlohmann::json::parse(R"({"en": {"a": "A", "b": "B"}, "fr": "not an entry"})");
  app_lib::apply_overlay(dictionary, nlohmann::json::parse(R"({"en": {"b": "b2"}, "fr": {"a": "x"}, "xx": {"a": "y"}})"));
  EXPECT_EQ(dictionary, nlohmann::json::parse(R"({"en": {"a": "A", "b": "b2"}, "fr": "not an entry"})"));
}

// An empty optional means that no text is expected, which differs from expecting an empty text.
struct LookupCase {
  std::string_view code, key;
  std::optional<std::string_view> text;
};

// An unknown language code falls back to English, and codes match by exact case, so JA gives "Open
// Hydrel" where ja gives "Hydrel を開く". An unknown key gives no text at all.
TEST(LookupText, ShippedDictionary) {
  const LookupCase cases[] = {
      {"ja", "log", "記録する"},         {"ja", "open", "Hydrel を開く"}, {"ja", "pause", "1時間停止"},
      {"ja", "resume", "再開"},          {"ja", "quit", "Hydrel を終了"}, {"de", "pause", "1 Stunde pausieren"},
      {"xx", "log", "Log a glass"},      {"", "quit", "Quit Hydrel"},     {"JA", "open", "Open Hydrel"},
      {"ja", "no such key", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = app_lib::lookup_text(app_lib::load_translations(), c.code, c.key);
    EXPECT_EQ(got, c.text ? std::optional<std::string>(std::string(*c.text)) : std::nullopt) << c.code << "." << c.key;
  }
}

// English steps in when the language member is absent, not when it is present but incomplete or
// malformed. So xx gets "Log", while fr without quit gets nothing even though en has it.
TEST(LookupText, FallbackIsForTheWholeEntry) {
  const nlohmann::json small = nlohmann::json::parse(R"({
    "en": {"log": "Log", "quit": "Quit"},
    "fr": {"log": "Ajouter", "open": 5},
    "de": "not an entry"
  })");
  const nlohmann::json no_english = nlohmann::json::parse(R"({"fr": {"log": "Ajouter"}})");
  struct Case {
    // Held by reference, so the dictionaries must be declared before the table and outlive it.
    const nlohmann::json& dictionary;
    std::string_view code, key;
    std::optional<std::string> text;
  };
  // The last three dictionaries are not objects: an array wrapping a valid dictionary, a bare
  // string and a null. Lookup has to answer each with no text instead of throwing.
  const nlohmann::json array = nlohmann::json::array({small});
  const nlohmann::json string = "en";
  const nlohmann::json null;
  const Case cases[] = {
      {small, "fr", "log", "Ajouter"},
      {small, "fr", "quit", std::nullopt},  // present language lacks the key: not taken from en
      {small, "fr", "open", std::nullopt},  // not a text
      {small, "xx", "log", "Log"},
      {small, "de", "log", std::nullopt},  // the member exists, so no fallback
      {no_english, "xx", "log", std::nullopt},
      {array, "en", "log", std::nullopt},
      {string, "en", "log", std::nullopt},
      {null, "en", "log", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app_lib::lookup_text(c.dictionary, c.code, c.key), c.text) << c.dictionary.dump() << " " << c.code << "." << c.key;
  }
}

}  // namespace
