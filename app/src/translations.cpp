#include "translations.h"

#include "hydrel_translations_json.h"
#include "platform/fatal.h"

namespace app_lib {

const nlohmann::json& load_translations() {
  // A function-local static: the first caller parses, concurrent callers wait for it.
  static const nlohmann::json dictionary = [] {
    const std::string_view text(reinterpret_cast<const char*>(hydrel_translations_json),
                                static_cast<std::size_t>(hydrel_translations_json_size));
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) platform::fatal_stop("The built-in translation dictionary is not valid JSON.");
    return parsed;
  }();
  return dictionary;
}

std::optional<std::string> lookup_text(const nlohmann::json& dictionary, std::string_view code, std::string_view key) {
  if (!dictionary.is_object()) return std::nullopt;
  // The fallback is for the whole entry: a key that a present language lacks stays missing.
  auto entry = dictionary.find(code);
  if (entry == dictionary.end()) entry = dictionary.find("en");
  if (entry == dictionary.end() || !entry->is_object()) return std::nullopt;
  const auto text = entry->find(key);
  if (text == entry->end() || !text->is_string()) return std::nullopt;
  return text->get<std::string>();
}

}  // namespace app_lib
