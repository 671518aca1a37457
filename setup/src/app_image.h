#pragma once
// The application the installer carries: its program file, unchanged, and its icon. Linked in
// by the program's build (tests link small stand-ins).
#include <string_view>

namespace setup {

std::string_view embedded_app_image();
std::string_view embedded_app_icon();

}  // namespace setup
