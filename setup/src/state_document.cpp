/*
 * Reads the state file as JSON, puts the installer's choices into it and turns the document back
 * into text. Nothing here writes to disk: the functions hand the document on as a value, so a
 * failure leaves the file as it was.
 */
#include "state_document.h"

#include <cerrno>
#include <system_error>

#include "options.h"
#include "platform/files.h"
#include "platform/json_depth.h"

namespace setup {

platform::Result<nlohmann::json> read_state_document(const std::filesystem::path& path) {
  auto bytes = platform::read_file_bytes(path);
  if (!bytes) {
    std::error_code ec;
    // exists clears ec when the path is simply not there, so other trouble reaching it reports the
    // read error instead of passing for an empty state.
    if (!std::filesystem::exists(path, ec) && !ec) return nlohmann::json::object();
    return platform::fail(bytes.error());
  }
  std::string_view text = *bytes;
  static constexpr std::string_view kBom = "\xEF\xBB\xBF";
  while (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  return platform::parse_json_bounded(text);
}

platform::Result<nlohmann::json> seeded_state_document(nlohmann::json document, const Options& options) {
  if (!document.is_object()) return platform::fail("Invalid preferences");
  auto settings = document.find("settings");
  if (settings != document.end() && !settings->is_null() && !settings->is_object())
    return platform::fail("Invalid preferences");
  if (settings == document.end() || settings->is_null()) document["settings"] = nlohmann::json::object();
  // Members not set below stay as read: {"settings":{"a":1}} keeps a.
  nlohmann::json& seeded = document["settings"];
  seeded["language"] = options.language;
  seeded["goal"] = options.goal;
  seeded["intervalMin"] = options.delay;
  document["nextDue"] = 0;
  return document;
}

platform::Result<std::string> state_document_text(const nlohmann::json& document) {
  // The writer recurses once per level.
  if (platform::json_depth(document) > platform::kJsonDepthLimit)
    return platform::fail(std::string(platform::kJsonTooDeep));
  // nlohmann keeps object members in a std::map: byte order of the names.
  try {
    return document.dump(2);
  } catch (const nlohmann::json::exception& e) {
    // Thrown, for example, for a string that is not valid UTF-8.
    return platform::fail(e.what());
  }
}

}  // namespace setup
