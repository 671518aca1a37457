/*
 * Turns the JSON argument of the apply command into Options, or into a text saying what did not
 * fit. read_options pairs each member's name with a typed pointer into the result, and read_member
 * lets that pointer's type choose the check. The first mismatch ends the reading, and the partly
 * filled Options are dropped.
 */
#include "options.h"

#include <array>
#include <limits>
#include <variant>

namespace setup {
namespace {

using Slot = std::variant<bool*, std::uint32_t*, std::string*>;

// Names the value for an error message; scalars show their content, as in "integer `7`", while
// arrays and objects are only called "sequence" and "map".
std::string found_text(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case nlohmann::json::value_t::string: return "string " + value.dump();
    case nlohmann::json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

// Writes through the slot only after type and range have passed.
platform::Status read_member(const nlohmann::json& value, Slot slot) {
  struct Reader {
    const nlohmann::json& value;
    platform::Status operator()(bool* out) const {
      if (!value.is_boolean()) return platform::fail("invalid type: " + found_text(value) + ", expected a boolean");
      *out = value.get<bool>();
      return {};
    }
    platform::Status operator()(std::uint32_t* out) const {
      // True for signed and unsigned integers but not for floats, so 5.0 is refused even though it
      // is whole.
      if (!value.is_number_integer()) return platform::fail("invalid type: " + found_text(value) + ", expected u32");
      constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
      // Compared in the type the value is stored in: 4294967295 passes, 4294967296 is too large,
      // and -1 fails the signed test instead of wrapping to a huge unsigned number.
      if (value.is_number_unsigned() ? value.get<std::uint64_t>() > kMax
                                     : value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > std::int64_t{kMax})
        return platform::fail("invalid value: " + found_text(value) + ", expected u32");
      *out = static_cast<std::uint32_t>(value.get<std::uint64_t>());
      return {};
    }
    platform::Status operator()(std::string* out) const {
      if (!value.is_string()) return platform::fail("invalid type: " + found_text(value) + ", expected a string");
      *out = value.get<std::string>();
      return {};
    }
  };
  return std::visit(Reader{value}, slot);
}

}  // namespace

platform::Result<Options> read_options(const nlohmann::json& value) {
  Options options;
  // The order matters, because the array form is matched by position: element 2 is always the
  // delay.
  const std::array<std::pair<const char*, Slot>, 6> members{{
      {"startup", &options.startup},
      {"shortcut", &options.shortcut},
      {"delay", &options.delay},
      {"goal", &options.goal},
      {"language", &options.language},
      {"erase", &options.erase},
  }};
  if (value.is_array()) {
    // Checked before any indexing, so value[i] below stays within the array.
    if (value.size() != members.size())
      return platform::fail("invalid length " + std::to_string(value.size()) + ", expected struct Options with 6 elements");
    for (std::size_t i = 0; i < members.size(); ++i)
      if (auto read = read_member(value[i], members[i].second); !read) return platform::fail(read.error());
    return options;
  }
  if (!value.is_object()) return platform::fail("invalid type: " + found_text(value) + ", expected struct Options");
  // Only these six names are looked up, so extra members in the object are ignored.
  for (const auto& [name, slot] : members) {
    auto member = value.find(name);
    if (member == value.end()) return platform::fail(std::string("missing field `") + name + "`");
    if (auto read = read_member(*member, slot); !read) return platform::fail(read.error());
  }
  return options;
}

}  // namespace setup
