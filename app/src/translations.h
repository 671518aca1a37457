#pragma once
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace app_lib {

// The dictionary built into the program with this platform's wording, parsed once on first use
// (thread-safe).
const nlohmann::json& load_translations();

// Replaces, entry by entry, the texts that `overlay` gives; codes the dictionary lacks are skipped.
void apply_overlay(nlohmann::json& dictionary, const nlohmann::json& overlay);

// The entry of the code, or of "en" when the code is no member; that entry's text for the key.
std::optional<std::string> lookup_text(const nlohmann::json& dictionary, std::string_view code, std::string_view key);

}  // namespace app_lib
