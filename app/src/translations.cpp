#include "translations.h"

#include "hydrel_translations_json.h"
#include "hydrel_translations_overlay_json.h"
#include "platform/fatal.h"

namespace app_lib {

namespace {

nlohmann::json parse_embedded(const unsigned char* bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) platform::fatal_stop("The built-in translation dictionary is not valid JSON.");
  return parsed;
}

}  // namespace

void apply_overlay(nlohmann::json& dictionary, const nlohmann::json& overlay) {
  if (!dictionary.is_object() || !overlay.is_object()) return;
  for (const auto& [code, texts] : overlay.items()) {
    const auto entry = dictionary.find(code);
    if (entry == dictionary.end() || !entry->is_object() || !texts.is_object()) continue;
    for (const auto& [key, text] : texts.items()) (*entry)[key] = text;
  }
}

const nlohmann::json& load_translations() {
  // A function-local static: the first caller parses, concurrent callers wait for it.
  static const nlohmann::json dictionary = [] {
    nlohmann::json parsed = parse_embedded(hydrel_translations_json, hydrel_translations_json_size);
    // The platform's wording in place of texts that would name another system.
    apply_overlay(parsed, parse_embedded(hydrel_translations_overlay_json, hydrel_translations_overlay_json_size));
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
