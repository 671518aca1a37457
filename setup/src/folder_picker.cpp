/*
 * Turns the choice made in the system's folder dialog into an install folder. pick_folder passes
 * the dialog's text through wide_to_string, which refuses invalid UTF-8, and then through
 * with_hydrel_suffix. A dialog error, a cancelled dialog and a chosen folder stay three distinct
 * results.
 */
#include "folder_picker.h"

#include <algorithm>

#include "shell/app.h"

namespace setup {
namespace {

bool valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    // The mask keeps the lead byte's payload bits: E2 82 AC has length 3, so E2 & 0F gives 2, and
    // the two following bytes make it 20AC.
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Indexed by length, to refuse overlong forms: C0 AF decodes to 2F, below the 80 that two
    // bytes must reach. Surrogates and codes above 10FFFF are refused as well.
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

bool is_hydrel(const std::string& name) {
  constexpr std::string_view kName = "hydrel";
  return name.size() == kName.size() && std::equal(name.begin(), name.end(), kName.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
         });
}

}  // namespace

platform::Result<std::filesystem::path> wide_to_string(const std::string& text) {
  if (!valid_utf8(text)) return platform::fail("invalid UTF-8 in the chosen folder's path");
  return std::filesystem::path(text);
}

std::filesystem::path with_hydrel_suffix(const std::filesystem::path& chosen) {
  std::filesystem::path folder = chosen;
  // "/a/b/" names the folder b.
  if (folder.has_relative_path() && folder.filename().empty()) folder = folder.parent_path();
  // /srv/HYDREL is kept as it is, while /srv becomes /srv/Hydrel and / becomes /Hydrel.
  if (folder.has_relative_path() && is_hydrel(folder.filename().string())) return folder;
  return folder / "Hydrel";
}

platform::Result<std::optional<std::filesystem::path>> pick_folder(shell::App& app, shell::Window& owner) {
  auto chosen = app.pick_folder_dialog(owner);
  if (!chosen) return platform::fail(chosen.error());
  if (!*chosen) return std::optional<std::filesystem::path>();
  auto path = wide_to_string(**chosen);
  if (!path) return platform::fail(path.error());
  return std::optional<std::filesystem::path>(with_hydrel_suffix(*path));
}

}  // namespace setup
