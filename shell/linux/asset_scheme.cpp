/*
 * Serves the packaged page files to the web view under the program's own scheme.
 * register_app_scheme installs answer_request, which WebKit calls for each request; it checks the
 * origin, has serve_asset find and decompress the file, and sends the result with its type and
 * security policy. Failures take the same path as pages, as 404 or 500 answers with a plain text
 * body.
 */
#include "asset_scheme.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "brotli_decode.h"
#include "gobject_ptr.h"

namespace shell::gtk {

std::string app_url(std::string_view page) {
  std::string url(kAppOrigin);
  // "index.html" and "/index.html" thus give the same address.
  if (!page.starts_with('/')) url += '/';
  url += page;
  return url;
}

bool is_app_url(std::string_view url) {
  std::string origin(kAppOrigin);
  if (!url.starts_with(origin)) return false;
  std::string_view rest = url.substr(origin.size());
  // The host ends here: "hydrel-app://localhost.evil/" or "...localhost:80" is not ours.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

AssetResponse serve_asset(const AssetSet& assets, std::string_view path) {
  for (const Asset& asset : assets.assets) {
    if (asset.path != path) continue;
    // Decompressed anew on each request. A failure becomes a 500 whose body names the asset and
    // the decoder's error.
    auto body = brotli_decompress(asset.brotli);
    if (!body) return {500, "text/plain", "corrupt asset " + asset.path + ": " + body.error()};
    return {200, asset.mime_type, std::move(*body)};
  }
  return {404, "text/plain", "Not Found"};
}

std::string page_security_policy(const AppContext& context) {
  if (context.content_security_policy.empty()) return {};
  // With the policy "default-src 'self'" and one digest the result is "default-src 'self';
  // script-src 'self' 'sha256-...'".
  std::string policy = context.content_security_policy + "; script-src 'self'";
  for (const std::string& digest : context.assets.script_hashes) policy += " " + digest;
  return policy;
}

namespace {

void answer_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& app = *static_cast<const AppContext*>(data);
  const AssetSet& assets = app.assets;
  AssetResponse answer;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri || !is_app_url(uri)) {
    answer = {404, "text/plain", "Not Found"};
  } else {
    const char* path = webkit_uri_scheme_request_get_path(request);
    // The path comes without the query, so "index.html?view=x" looks up "/index.html". An empty
    // path is looked up as "/".
    answer = serve_asset(assets, path && *path ? path : "/");
  }

  // The body moves to the heap because WebKit may read the stream after this function has
  // returned. The GBytes deletes the string with its last reference, and the stream holds a
  // reference of its own, so dropping `raw` below is fine.
  auto* text = new std::string(std::move(answer.body));
  GBytes* raw = g_bytes_new_with_free_func(text->data(), text->size(),
                                           [](gpointer p) { delete static_cast<std::string*>(p); }, text);
  const auto length = static_cast<gint64>(g_bytes_get_size(raw));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(raw));
  g_bytes_unref(raw);
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), answer.status,
                                        answer.status == 200 ? "OK" : answer.status == 404 ? "Not Found" : "Error");
  webkit_uri_scheme_response_set_content_type(response.get(), answer.mime_type.c_str());
  // Also as a header, so that fetch() and module loading see the type.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer.mime_type.c_str());
  if (const std::string policy = page_security_policy(app); !policy.empty())
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  // The response takes ownership of the headers, so they are not freed here.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_app_scheme(WebKitWebContext* web_context, const AppContext& app) {
  std::string scheme(kAppScheme);
  // WebKit gets a bare pointer and no destroy callback, so ownership of `app` stays with the
  // caller. The const_cast only fits the gpointer parameter; answer_request reads it as const
  // again.
  webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), answer_request,
                                         const_cast<AppContext*>(&app), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  // Module scripts need a secure, CORS-enabled origin.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace shell::gtk
