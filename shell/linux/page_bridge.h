#pragma once
// The native end of window.__SHELL__: installs the bridge script and its message handler on a
// view's content manager, routes each call, and sends events into a page. Loop thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/app.h"

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;

namespace shell::gtk {

class WebWindow;

void install_bridge(WebKitUserContentManager* content, WebWindow* window);

// An argument of a page call that has no JSON form, and the JSON reader's reason.
struct UnreadableArg {
  std::string name;
  std::string reason;
};

// One call of a page in `window`, whose top page is at `page_url`; answered through `reply`.
// Refused unless the page is of the program's origin and the call carries the bridge's token;
// a command call with an unreadable argument is refused naming it and the command.
void route_page_call(WebWindow& window, std::string_view page_url, const nlohmann::json& message,
                     std::shared_ptr<CommandReply> reply, const std::optional<UnreadableArg>& unreadable = {});

// `payload_json` must be JSON text; it reaches the page's listeners parsed.
void emit_to_page(WebKitWebView* view, std::string_view event, const std::string& payload_json);

}  // namespace shell::gtk
