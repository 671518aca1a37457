// The floor the benchmark compares Hydrel with: GTK and WebKitGTK alone, two windows the size
// of Hydrel's, each with a web view showing one static page from a custom scheme, with the web
// settings Hydrel's views have (painted in software, the second view related to the first).
// Nothing else runs.
//   bare_webkit [--background] [--unrelated]
// --background keeps both windows hidden (the pages still load); --unrelated gives the second
// view its own web process instead of sharing the first one's. Under WebKitWebDriver
// (WEBKIT_INSPECTOR_SERVER set) the first view is handed to the automation session.
#include <cstdlib>
#include <cstring>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "bare_page_html.h"

namespace {

struct Bare {
  WebKitWebView* main_view = nullptr;
};

void serve_page(WebKitURISchemeRequest* request, gpointer) {
  g_autoptr(GInputStream) body = g_memory_input_stream_new_from_data(bare_page_html, bare_page_html_size, nullptr);
  webkit_uri_scheme_request_finish(request, body, static_cast<gint64>(bare_page_html_size), "text/html");
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Bare*>(data)->main_view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "bare_webkit");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

GtkWidget* make_window(const char* title, int width, int height, WebKitWebView* view) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  g_signal_connect(window, "delete-event", G_CALLBACK(gtk_main_quit), nullptr);
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  bool background = false, unrelated = false;
  for (int i = 1; i < argc; ++i) {
    background = background || std::strcmp(argv[i], "--background") == 0;
    unrelated = unrelated || std::strcmp(argv[i], "--unrelated") == 0;
  }
  gtk_init(&argc, &argv);

  Bare bare;
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bare", serve_page, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");
  const bool automated = std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
  if (automated) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &bare);
  }

  bare.main_view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation", automated, nullptr));
  // Set before the related view is made, as Hydrel does.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(bare.main_view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  WebKitWebView* second =
      unrelated ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr))
                : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", bare.main_view, nullptr));

  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(second),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* main_window = make_window("Bare main", 380, 640, bare.main_view);
  make_window("Bare second", 400, 180, second);

  webkit_web_view_load_uri(bare.main_view, "bare://localhost/index.html");
  webkit_web_view_load_uri(second, "bare://localhost/index.html?view=second");

  // The second window is not realized while hidden, as Hydrel's is not: a hidden realized view
  // that paints in software takes its web process down in this WebKitGTK.
  if (!background) gtk_widget_show(main_window);
  gtk_main();
  return 0;
}
