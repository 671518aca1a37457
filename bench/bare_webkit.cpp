// The floor the benchmark compares Hydrel with: GTK and WebKitGTK alone, two windows the size
// of Hydrel's, each with a web view showing one static page. Nothing else runs.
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
  const bool automated = std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
  if (automated) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &bare);
  }

  bare.main_view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation", automated, nullptr));
  WebKitWebView* second =
      unrelated ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr))
                : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", bare.main_view, nullptr));

  GtkWidget* main_window = make_window("Bare main", 380, 640, bare.main_view);
  GtkWidget* second_window = make_window("Bare second", 400, 180, second);

  g_autoptr(GBytes) page = g_bytes_new_static(bare_page_html, bare_page_html_size);
  webkit_web_view_load_bytes(bare.main_view, page, "text/html", "utf-8", "about:blank");
  webkit_web_view_load_bytes(second, page, "text/html", "utf-8", "about:blank");

  gtk_widget_realize(second_window);
  if (!background) gtk_widget_show(main_window);
  gtk_main();
  return 0;
}
