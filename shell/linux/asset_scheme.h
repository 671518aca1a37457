#pragma once
// The program's own origin: the packaged page files served under a custom URI scheme.
#include <string>
#include <string_view>

#include "shell/config.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace shell::gtk {

inline constexpr std::string_view kAppScheme = "hydrel-app";
inline constexpr std::string_view kAppOrigin = "hydrel-app://localhost";

// The address of a page path of the program's origin ("index.html?view=x" -> "hydrel-app://localhost/index.html?view=x").
std::string app_url(std::string_view page);

// True only for addresses of the program's own origin: scheme and host exactly ours.
bool is_app_url(std::string_view url);

struct AssetResponse {
  int status = 200;
  std::string mime_type;
  std::string body;
};

// The decompressed file for a request path, or 404 for a path the table lacks.
AssetResponse serve_asset(const AssetSet& assets, std::string_view path);

// The Content-Security-Policy header of the program's pages: the configured policy with the
// asset set's script digests as script sources; empty when no policy is configured.
std::string page_security_policy(const AppContext& context);

// Registers the scheme on the web context (secure, CORS-enabled) to serve the configuration's
// assets with its policy; `app` must outlive the web context.
void register_app_scheme(WebKitWebContext* web_context, const AppContext& app);

}  // namespace shell::gtk
