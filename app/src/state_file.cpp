/*
 * Reads and writes the persisted record as JSON. Incoming text runs through a SAX parser into
 * RecordReader, which stores each value directly in a Data or Settings record, at the slot picked
 * by the last key or by the position in an array. Absent members keep their defaults, unknown ones
 * are skipped, and the first fault ends the read. Output is written member by member through
 * JsonWriter. load_state and save_state wrap both directions and keep failures from their callers.
 */
#include "state_file.h"

#include <array>
#include <limits>
#include <set>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "json_writer.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/json_depth.h"

namespace app_lib {
namespace {

// ---- reading --------------------------------------------------------------------------------

constexpr std::size_t history_limit = 60;

// The position of a name is the index that settings_member switches on and the place of the member
// in the array form. A new or moved name needs the same change there; otherwise values land in the
// wrong member.
constexpr std::array<std::string_view, 9> settings_names{
    "language", "intervalMin", "goal", "glassMl", "startHour", "endHour", "sound", "stopWhenGoalReached",
    "monitorMode"};
// Tied in the same way to the cases of data_member.
constexpr std::array<std::string_view, 4> data_names{"settings", "history", "nextDue", "pausedUntil"};

// The first alternative of Slot, so a default-constructed slot skips its value.
struct Skip {};
// Where the next value goes: a member of a record, a history count, or nowhere (skipped).
using Slot = std::variant<Skip, std::string*, bool*, std::uint32_t*, std::int64_t*, Settings*, History*, Data*>;

// The slot points into the caller's record and is valid only as long as that record stays in
// place.
Slot settings_member(Settings& s, std::size_t index) {
  switch (index) {
    case 0: return &s.language;
    case 1: return &s.intervalMin;
    case 2: return &s.goal;
    case 3: return &s.glassMl;
    case 4: return &s.startHour;
    case 5: return &s.endHour;
    case 6: return &s.sound;
    case 7: return &s.stopWhenGoalReached;
    default: return &s.monitorMode;
  }
}

Slot data_member(Data& d, std::size_t index) {
  switch (index) {
    case 0: return &d.settings;
    case 1: return &d.history;
    case 2: return &d.nextDue;
    default: return &d.pausedUntil;
  }
}

// The visitor needs an overload for each alternative of Slot; adding an alternative without one
// does not compile.
std::string expected_text(const Slot& slot) {
  struct {
    std::string operator()(Skip) const { return "any value"; }
    std::string operator()(std::string*) const { return "a string"; }
    std::string operator()(bool*) const { return "a boolean"; }
    std::string operator()(std::uint32_t*) const { return "u32"; }
    std::string operator()(std::int64_t*) const { return "i64"; }
    std::string operator()(Settings*) const { return "struct Settings"; }
    std::string operator()(History*) const { return "a map"; }
    std::string operator()(Data*) const { return "struct Data"; }
  } visitor;
  return std::visit(visitor, slot);
}

// The strict reader, fed by nlohmann's SAX parser. Every callback returns false to stop at the
// first fault; `error` then holds the reason.
class RecordReader {
 public:
  using json = nlohmann::json;

  // The root slot points to the record to fill. It is written while parsing, so after a fault it
  // may hold some of the new values.
  explicit RecordReader(Slot root) : root_(root) {}

  std::string error;

  // Null does not stand for an absent member: it is an error for a known one and passes only where
  // the value is skipped.
  bool null() { return mismatch("null"); }
  bool boolean(bool value) { return assign<bool>(value, value ? "boolean `true`" : "boolean `false`"); }
  // The lexer gives negative integers here and the others to number_unsigned; integers too
  // large for either arrive as floating point.
  bool number_integer(json::number_integer_t value) { return integer(value); }
  bool number_unsigned(json::number_unsigned_t value) { return integer(value); }
  // Even a whole number written as 8.0 is refused for an integer member.
  bool number_float(json::number_float_t, const json::string_t& text) {
    return mismatch("floating point `" + text + "`");
  }
  bool string(json::string_t& value) {
    // The message text is built before the value is moved away.
    const std::string found = "string \"" + value + "\"";
    return assign<std::string>(std::move(value), found);
  }
  bool binary(json::binary_t&) { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) { return open(false); }
  bool start_array(std::size_t) { return open(true); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(json::string_t& name) {
    Frame& frame = frames_.back();
    // Keys inside a skipped object are not recorded, so repeats there are accepted.
    if (std::holds_alternative<Skip>(frame.container)) return true;
    frame.member_name = name;
    if (auto history = std::get_if<History*>(&frame.container)) {
      // A repeated day: the later count wins.
      frame.member = &(**history)[name];
      return true;
    }
    // Unlike a repeated day in the history, a repeated member is a fault, even when its name is
    // unknown. Each object has its own set, so the same name may occur at different levels.
    if (!frame.seen.insert(name).second) return fail("duplicate field" + position());
    const auto names = names_of(frame.container);
    // An unknown name keeps this slot, and its value, however deeply nested, is passed over.
    frame.member = Skip{};
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) frame.member = member_of(frame.container, i);
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    return fail(ex.what());
  }

 private:
  // One object or array that is still open. The reader keeps these as a stack, since the parser
  // reports only starts and ends.
  struct Frame {
    Slot container;  // Data*, Settings*, History* or Skip
    bool array_form = false;
    std::size_t next_index = 0;  // array form: the member the next value fills
    std::set<std::string, std::less<>> seen;
    Slot member;  // object form: where the value after the last key goes
    std::string member_name;
  };

  // Called only for Data and Settings; key and next_slot deal with Skip and History beforehand.
  static std::span<const std::string_view> names_of(const Slot& record) {
    if (std::holds_alternative<Settings*>(record)) return settings_names;
    return data_names;
  }
  static Slot member_of(const Slot& record, std::size_t index) {
    if (auto settings = std::get_if<Settings*>(&record)) return settings_member(**settings, index);
    return data_member(*std::get<Data*>(record), index);
  }

  // Keeps the first reason; later calls do not replace it.
  bool fail(std::string text) {
    if (!failed_) error = std::move(text);
    failed_ = true;
    return false;
  }

  // Where the reader stands, for messages: "settings.goal", "history.2025-03-01".
  std::string position() const {
    std::string path;
    for (const Frame& frame : frames_) {
      if (frame.member_name.empty()) continue;
      if (!path.empty()) path += '.';
      path += frame.member_name;
    }
    return path.empty() ? std::string() : " at `" + path + "`";
  }

  bool type_error(const std::string& found, const Slot& slot) {
    return fail("invalid type: " + found + ", expected " + expected_text(slot) + position());
  }

  // Runs `use` on the slot of the next value unless that value is skipped.
  template <class Use>
  bool with_slot(Use&& use) {
    // In an array this moves on to the next member, so it must run exactly once per value, skipped
    // or not.
    const Slot slot = next_slot();
    // next_slot reports an overlong array through fail and returns Skip, which would otherwise
    // pass as a skipped value.
    if (failed_) return false;
    if (std::holds_alternative<Skip>(slot)) return true;
    return use(slot);
  }

  template <class T, class Value>
  bool assign(Value&& value, const std::string& found) {
    return with_slot([&](const Slot& slot) {
      // The kinds must match exactly: a number in quotes is not converted for an integer member.
      if (auto target = std::get_if<T*>(&slot)) {
        **target = std::forward<Value>(value);
        return true;
      }
      return type_error(found, slot);
    });
  }

  template <class Integer>
  bool integer(Integer value) {
    return with_slot([&](const Slot& slot) {
      if (auto target = std::get_if<std::int64_t*>(&slot)) return store(**target, value, "i64");
      if (auto target = std::get_if<std::uint32_t*>(&slot)) return store(**target, value, "u32");
      return type_error(integer_text(value), slot);
    });
  }

  template <class Target, class Integer>
  bool store(Target& target, Integer value, const char* type) {
    // Compares by value, whatever the signedness: for u32, 4294967295 fits, while -1 and
    // 4294967296 are refused instead of wrapping.
    if (!std::in_range<Target>(value))
      return fail("invalid value: " + integer_text(value) + ", expected " + type + position());
    target = static_cast<Target>(value);
    return true;
  }

  template <class Integer>
  static std::string integer_text(Integer value) {
    return "integer `" + std::to_string(value) + "`";
  }

  // A value of a kind that no member takes (null, floating point).
  bool mismatch(const std::string& found) {
    return with_slot([&](const Slot& slot) { return type_error(found, slot); });
  }

  // Finds the destination of the value that begins now: the root for the outermost one, the slot
  // set by the last key in an object, or the next member in an array.
  Slot next_slot() {
    if (frames_.empty()) return root_;
    Frame& frame = frames_.back();
    if (!frame.array_form) return frame.member;
    if (std::holds_alternative<Skip>(frame.container)) return Skip{};
    const auto names = names_of(frame.container);
    // A shorter array leaves the remaining members at their defaults. A tenth value for Settings
    // has index 9, which is not below 9, and gives "invalid length 10, expected at most 9".
    const std::size_t index = frame.next_index++;
    if (index >= names.size()) {
      frame.member_name.clear();  // the fault is the array's own
      fail("invalid length " + std::to_string(index + 1) + ", expected at most " + std::to_string(names.size()) +
           " elements in array" + position());
      return Skip{};
    }
    frame.member_name = names[index];
    return member_of(frame.container, index);
  }

  bool open(bool array) {
    // Skipped containers get frames as well, so the depth limit covers nesting inside unknown
    // members.
    if (frames_.size() + 1 > platform::kJsonDepthLimit) return fail(std::string(platform::kJsonTooDeep));
    const Slot slot = next_slot();
    if (failed_) return false;
    const bool record = std::holds_alternative<Data*>(slot) || std::holds_alternative<Settings*>(slot);
    const bool history = std::holds_alternative<History*>(slot);
    // A history is accepted only as an object, because an array would carry no days; the two
    // records take either form.
    if (!(std::holds_alternative<Skip>(slot) || record || (history && !array)))
      return type_error(array ? "sequence" : "map", slot);
    frames_.push_back(Frame{slot, array, 0, {}, Skip{}, {}});
    return true;
  }

  bool close() {
    // Each accepted start pushed one frame, skipped containers included, so the frame removed here
    // belongs to the container that ends.
    frames_.pop_back();
    return true;
  }

  Slot root_;
  std::vector<Frame> frames_;
  bool failed_ = false;
};

// Fills the record behind the root slot, possibly only in part on failure. Both callers pass a
// fresh local record and return it only on success.
platform::Status read_record(std::string_view text, Slot root) {
  // The lexer takes a NUL byte for the end of the input, so "{}\0x" would pass; a NUL is never
  // valid JSON outside a string and never raw inside one.
  if (text.find('\0') != std::string_view::npos) return platform::fail("invalid character NUL in JSON text");
  RecordReader reader(root);
  try {
    // The lexer also rejects every ill-formed UTF-8 sequence: inside strings by the ranges of
    // RFC 3629, elsewhere as a stray byte.
    if (nlohmann::json::sax_parse(text.begin(), text.end(), &reader, nlohmann::json::input_format_t::json,
                                  /*strict=*/true, /*ignore_comments=*/false))
      return {};
  } catch (const std::exception& ex) {
    return platform::fail(ex.what());
  }
  return platform::fail(reader.error.empty() ? "unreadable JSON" : reader.error);
}

}  // namespace

// ---- writing --------------------------------------------------------------------------------

void write_settings(JsonWriter& out, const Settings& s) {
  // These names must match settings_names; a name written differently would be skipped on the next
  // load and its member would fall back to the default.
  out.begin_object();
  out.key("language");
  out.text(s.language);
  out.key("intervalMin");
  out.integer(s.intervalMin);
  out.key("goal");
  out.integer(s.goal);
  out.key("glassMl");
  out.integer(s.glassMl);
  out.key("startHour");
  out.integer(s.startHour);
  out.key("endHour");
  out.integer(s.endHour);
  out.key("sound");
  out.boolean(s.sound);
  out.key("stopWhenGoalReached");
  out.boolean(s.stopWhenGoalReached);
  out.key("monitorMode");
  out.text(s.monitorMode);
  out.end_object();
}

std::string state_to_text(const Data& data) {
  JsonWriter out(JsonWriter::Style::pretty);
  out.begin_object();
  out.key("settings");
  write_settings(out, data.settings);
  out.key("history");
  out.begin_object();
  // The map yields its keys in ascending order, so equal records give equal text.
  for (const auto& [day, count] : data.history) {
    out.key(day);
    out.integer(count);
  }
  out.end_object();
  out.key("nextDue");
  out.integer(data.nextDue);
  out.key("pausedUntil");
  out.integer(data.pausedUntil);
  out.end_object();
  return out.str();
}

platform::Result<Data> parse_state_text(std::string_view bytes) {
  // The UTF-8 byte order mark; several in a row at the start are removed too.
  static constexpr std::string_view bom = "\xEF\xBB\xBF";
  while (bytes.starts_with(bom)) bytes.remove_prefix(bom.size());
  // Starts from the defaults, so "{}" is a valid text and gives the default record.
  Data data;
  if (auto read = read_record(bytes, &data); !read) return std::unexpected(std::move(read.error()));
  return data;
}

platform::Result<Settings> read_settings(const nlohmann::json& value) {
  std::string text;
  try {
    // Going back through text puts the value under the same reader as the file. The dump throws
    // when a string is not valid UTF-8, hence the catch. Repeated names cannot show up here, since
    // a parsed object holds each key once.
    text = value.dump();
  } catch (const std::exception& ex) {
    return platform::fail(ex.what());
  }
  Settings settings;
  if (auto read = read_record(text, &settings); !read) return std::unexpected(std::move(read.error()));
  return settings;
}

Data load_state(const std::filesystem::path& path) {
  try {
    auto bytes = platform::read_file_bytes(path);
    if (!bytes) return Data{};
    // A single bad value discards the whole record: with a goal of -1 the history is not taken
    // over either.
    return parse_state_text(*bytes).value_or(Data{});
  } catch (const std::exception&) {
    return Data{};
  }
}

void save_state(const std::filesystem::path& path, const Data& data) {
  // Covers building the text as well as writing it. No status goes back, so a caller cannot tell
  // whether the record reached the disk.
  try {
    // A failed folder creation shows again as a failed write; both are ignored.
    (void)platform::make_private_folder_tree(path.parent_path());
    (void)platform::write_file_atomic(path, state_to_text(data));
  } catch (const std::exception&) {
  }
}

// Removes from the front, where the smallest keys are. For keys written as "%Y-%m-%d" these are
// the oldest days: of 62 entries the first two go.
void trim_history(History& history) {
  while (history.size() > history_limit) history.erase(history.begin());
}

// Uses the same local date and format as the snapshot's lookups; the keys have to agree for a
// stored count to be found.
std::string today_key() { return platform::format_date(platform::local_date(platform::local_now())); }

}  // namespace app_lib
