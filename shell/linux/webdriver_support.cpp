/*
 * Lets a WebDriver session drive the program. Once allow_webdriver has enabled automation on the
 * context, a starting session is told the program's name and version and gets its view from the
 * app. The app is passed as a plain pointer and must outlive these connections.
 */
#include "webdriver_support.h"

#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>

#include "gtk_app.h"

namespace shell::gtk {
namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<GtkApp*>(data)->automation_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto& app = *static_cast<GtkApp*>(data);
  unsigned major = 0, minor = 0, micro = 0;
  // Parts that are not there stay 0: "3.1" gives 3, 1, 0.
  std::sscanf(app.context().version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, app.context().product_name.c_str());
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), &app);
}

}  // namespace

bool webdriver_requested() {
  const char* server = std::getenv("WEBKIT_INSPECTOR_SERVER");
  // A variable set to nothing counts as not set.
  return server && *server;
}

void allow_webdriver(WebKitWebContext* context, GtkApp& app) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &app);
}

}  // namespace shell::gtk
