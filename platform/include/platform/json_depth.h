#pragma once
// How deeply Hydrel's state file may nest. Hydrel's own reader gives up on a deeper text; the
// installer, which reads and writes the same file as a plain document, refuses it with the same
// words, before a copy or a write of the document could run out of stack.
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/result.h"

namespace platform {

// Levels of objects and arrays, the outermost counting as the first.
inline constexpr std::size_t kJsonDepthLimit = 127;
inline constexpr std::string_view kJsonTooDeep = "recursion limit exceeded";

// One JSON value of any kind, nested at most kJsonDepthLimit levels; other faults give the
// reader's own text.
Result<nlohmann::json> parse_json_bounded(std::string_view text);

// Levels of objects and arrays in the value (a scalar has none), counted without recursion.
std::size_t json_depth(const nlohmann::json& value);

}  // namespace platform
