#pragma once
// The persisted record, hydrel.json: reading by strict rules and writing byte for byte.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/result.h"

namespace app_lib {

class JsonWriter;

struct Settings {
  std::string language = "en";
  std::int64_t intervalMin = 45;
  std::uint32_t goal = 8;
  std::uint32_t glassMl = 250;
  std::uint32_t startHour = 9;
  std::uint32_t endHour = 20;
  bool sound = true;
  bool stopWhenGoalReached = false;
  std::string monitorMode = "primary";
  bool operator==(const Settings&) const = default;
};

// Keys compare bytewise (std::string orders by unsigned char).
using History = std::map<std::string, std::uint32_t>;

struct Data {
  Settings settings;
  History history;
  std::int64_t nextDue = 0;
  std::int64_t pausedUntil = 0;
  bool operator==(const Data&) const = default;
};

// Never fails: whatever goes wrong gives the default record.
Data load_state(const std::filesystem::path& path);
// Writes the record's text in one step; every failure is ignored.
void save_state(const std::filesystem::path& path, const Data& data);

// The exact text of the file.
std::string state_to_text(const Data& data);
// Reads a whole file's text by the strict rules (after UTF-8 and U+FEFF handling); an error
// names the reason.
platform::Result<Data> parse_state_text(std::string_view bytes);

// Reads a Settings record from an already parsed JSON value (object or array form), with the
// same member names, types and defaults as the file.
platform::Result<Settings> read_settings(const nlohmann::json& value);

// The nine members of Settings in their order, as one object (the file and the snapshot).
void write_settings(JsonWriter& out, const Settings& settings);

// Keeps the 60 greatest keys.
void trim_history(History& history);

// The day key of the current local date, "%Y-%m-%d".
std::string today_key();

}  // namespace app_lib
