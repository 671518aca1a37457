#pragma once
// hydrel_setup's configuration: identity, its one window, the page's content security policy,
// what the page may ask of the shell, the packaged page and the default window icon.
#include "shell/config.h"

namespace hydrel_setup_config {

// The wizard page's files linked into the program, with the digests of its scripts.
shell::AssetSet hydrel_setup_page_assets();

shell::AppContext build_installer_context(shell::AssetSet assets);

}  // namespace hydrel_setup_config
