#pragma once
#include <cstdint>
#include <vector>

namespace shell {

// RGBA, 4 bytes a pixel, rows top down.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

}  // namespace shell
