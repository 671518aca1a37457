#include "install_location.h"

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

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a.is_absolute() == b.is_absolute() && components(a) == components(b);
}

platform::Result<std::filesystem::path> read_install_location(std::string_view key) {
  namespace reg = platform::registry;
  auto value = reg::get_value(reg::Hive::CurrentUser, key, "InstallLocation");
  if (!value) return platform::fail(value.error());
  std::string text;
  if (value->is_text()) {
    text = value->text;
  } else if (value->type == reg::Type::MultiString) {
    for (std::size_t i = 0; i < value->texts.size(); ++i) text += (i ? "\n" : "") + value->texts[i];
  } else {
    return platform::fail("The data type of InstallLocation is not a text.");
  }
  // Trailing NULs of the stored form are not part of the text.
  while (!text.empty() && (text.back() == '\0' || (value->type == reg::Type::MultiString && text.back() == '\n')))
    text.pop_back();
  return std::filesystem::path(text);
}

}  // namespace setup
