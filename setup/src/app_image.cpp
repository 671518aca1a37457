/*
 * Wraps the linked-in program and icon arrays as views; nothing is copied, and the stored sizes,
 * not a terminator, bound them.
 */
#include "app_image.h"

#include "hydrel_app_icon_png.h"
#include "hydrel_app_image.h"

namespace setup {

std::string_view embedded_app_image() {
  return {reinterpret_cast<const char*>(hydrel_app_image), static_cast<std::size_t>(hydrel_app_image_size)};
}

std::string_view embedded_app_icon() {
  return {reinterpret_cast<const char*>(hydrel_app_icon_png), static_cast<std::size_t>(hydrel_app_icon_png_size)};
}

}  // namespace setup
