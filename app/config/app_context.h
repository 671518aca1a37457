#pragma once
// Hydrel's configuration: identity, the windows main and reminder, what their pages may ask of
// the shell, the packaged page and the default window icon.
#include <optional>

#include "shell/config.h"

namespace hydrel_config {

// The page files linked into the program, with the digests of its scripts (generated at build).
shell::AssetSet hydrel_page_assets();

// The complete configuration around the asset set.
shell::AppContext build_app_context(shell::AssetSet assets);

// The PNG icon linked into the program as RGBA; none when it cannot be decoded.
std::optional<shell::Image> load_default_window_icon();

}  // namespace hydrel_config
