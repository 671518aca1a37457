#pragma once
// WebKit automation, allowed only when a WebDriver started the program (it sets
// WEBKIT_INSPECTOR_SERVER): a session drives the first window's web view.
typedef struct _WebKitWebContext WebKitWebContext;

namespace shell::gtk {

class GtkApp;

bool webdriver_requested();
void allow_webdriver(WebKitWebContext* context, GtkApp& app);

}  // namespace shell::gtk
