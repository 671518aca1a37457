#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "platform/result.h"

namespace shell::gtk {

// The whole decompressed content of one Brotli stream.
platform::Result<std::string> brotli_decompress(std::span<const std::uint8_t> compressed);

}  // namespace shell::gtk
