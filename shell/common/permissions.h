#pragma once
// What a page may ask of the shell: each shell operation needs one permission, which a window
// holds when a capability of the configuration names the window and grants it (directly or
// through a default set). The program's own commands need none.
#include <span>
#include <string_view>

#include "platform/result.h"
#include "shell/config.h"

namespace shell {

// The permission an operation needs ("window.hide" -> "core:window:allow-hide"); empty for an
// operation the shell does not know.
std::string_view permission_for(std::string_view operation);

// Success when the window may perform the operation; otherwise a text that names both.
platform::Status check_permission(std::span<const Capability> capabilities, std::string_view window_label,
                                  std::string_view operation);

}  // namespace shell
