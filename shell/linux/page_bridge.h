#pragma once
// The native end of window.__SHELL__: installs the bridge script and its message handler on a
// view's content manager, routes each call, and sends events into a page. Loop thread only.
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/app.h"

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;

namespace shell::gtk {

class WebWindow;

void install_bridge(WebKitUserContentManager* content, WebWindow* window);

// One call of a page in `window`, whose top page is at `page_url`; answered through `reply`.
// Refused unless the page is of the program's origin and the call carries the bridge's token.
void route_page_call(WebWindow& window, std::string_view page_url, const nlohmann::json& message,
                     std::shared_ptr<CommandReply> reply);

// `payload_json` must be JSON text; it reaches the page's listeners parsed.
void emit_to_page(WebKitWebView* view, std::string_view event, const std::string& payload_json);

}  // namespace shell::gtk
