/*
 * Parses JSON text under a nesting limit and measures the nesting of values already built. The
 * parser callback can only abandon a text by throwing, so a private exception carries that case
 * out and becomes an error result like the library's own. Measuring keeps its pending nodes in a
 * vector, so deep values cost heap, not call stack.
 */
#include "platform/json_depth.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct TooDeep {};

}  // namespace

Result<nlohmann::json> parse_json_bounded(std::string_view text) {
  using json = nlohmann::json;
  // The callback's depth is the number of containers already open around the new one.
  const auto bounded = [](int depth, json::parse_event_t event, json&) {
    const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    // The outermost container arrives with depth 0, so the 127th passes with 126 and the 128th
    // throws.
    if (opens && static_cast<std::size_t>(depth) >= kJsonDepthLimit) throw TooDeep{};
    return true;
  };
  try {
    return json::parse(text, bounded);
  } catch (const TooDeep&) {
    return fail(std::string(kJsonTooDeep));
  } catch (const json::exception& e) {
    return fail(e.what());
  }
}

std::size_t json_depth(const nlohmann::json& value) {
  std::size_t deepest = 0;
  std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&value, 1}};
  while (!pending.empty()) {
    const auto [node, level] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    deepest = std::max(deepest, level);
    for (const auto& child : *node) pending.emplace_back(&child, level + 1);
  }
  return deepest;
}

}  // namespace platform
