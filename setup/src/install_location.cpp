/*
 * Reads the recorded install folder from the registry and compares paths by their text.
 * read_install_location fetches the value, registry_text turns its stored form into plain text,
 * and a missing value or one of another type comes back as an error. same_path and is_link both
 * disregard a trailing slash.
 */
#include "install_location.h"

#include <system_error>
#include <vector>

#include "platform/registry.h"

namespace setup {
namespace {

std::vector<std::string> components(const std::filesystem::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path) {
    const std::string text = part.string();
    if (text.empty() || text == ".") continue;
    parts.push_back(text);
  }
  return parts;
}

}  // namespace

// /opt/./Hydrel/ equals /opt/Hydrel, but ".." and links are not resolved and letter case counts.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a.is_absolute() == b.is_absolute() && components(a) == components(b);
}

bool is_link(const std::filesystem::path& folder) {
  // With a trailing slash the system would follow the link and report its target, so the path is
  // cut back to the link's own name first.
  std::filesystem::path named = folder;
  while (named.has_relative_path() && (named.filename().empty() || named.filename() == "."))
    named = named.parent_path();
  std::error_code ec;
  return std::filesystem::is_symlink(std::filesystem::symlink_status(named, ec));
}

std::optional<std::string> registry_text(const platform::registry::Value& value) {
  namespace reg = platform::registry;
  std::string text;
  if (value.is_text()) {
    text = value.text;
  } else if (value.type == reg::Type::MultiString) {
    // Joined with line feeds: "a", "b" and an empty last text give "a\nb\n", which the trimming
    // below cuts to "a\nb".
    for (std::size_t i = 0; i < value.texts.size(); ++i) text += (i ? "\n" : "") + value.texts[i];
  } else {
    return std::nullopt;
  }
  // Trailing NULs of the stored form are not part of the text.
  while (!text.empty() && (text.back() == '\0' || (value.type == reg::Type::MultiString && text.back() == '\n')))
    text.pop_back();
  return text;
}

platform::Result<std::filesystem::path> read_install_location(std::string_view key) {
  namespace reg = platform::registry;
  auto value = reg::get_value(reg::Hive::CurrentUser, key, "InstallLocation");
  if (!value) return platform::fail(value.error());
  auto text = registry_text(*value);
  if (!text) return platform::fail("The data type of InstallLocation is not a text.");
  return std::filesystem::path(*text);
}

}  // namespace setup
