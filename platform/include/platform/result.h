#pragma once
// Operations that can fail give their error as text.
#include <expected>
#include <string>

namespace platform {

template <class T>
using Result = std::expected<T, std::string>;

using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected<std::string>(std::move(text)); }

}  // namespace platform
