/*
 * Finds, shows and hides the main window, which survives a close request and can be shown again.
 */
#include "main_window.h"

namespace app_lib {

std::shared_ptr<shell::Window> get_main_window(shell::App& app) {
  std::shared_ptr<shell::Window> window = app.find_window(kMainWindowLabel);
  if (!window || !window->has_own_webview()) return nullptr;
  return window;
}

void show_main_window(shell::App& app) {
  std::shared_ptr<shell::Window> window = get_main_window(app);
  if (!window) return;
  (void)window->unminimize();
  (void)window->show();
  (void)window->set_focus();
}

void on_main_window_event(shell::Window& window, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEventKind::CloseRequested) return;
  // The callback may be empty, hence the test. Without the call, the close would go ahead despite
  // the hide.
  if (event.prevent_close) event.prevent_close();
  (void)window.hide();
}

}  // namespace app_lib
