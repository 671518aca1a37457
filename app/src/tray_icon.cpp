/*
 * Describes the tray icon and hands it to the app for building, with on_tray_menu for menu choices
 * and on_tray_click for clicks on the icon.
 */
#include "tray_icon.h"

#include "main_window.h"
#include "platform/fatal.h"
#include "tray_menu.h"

namespace app_lib {

shell::TrayBuilder tray_builder_id() {
  shell::TrayBuilder builder;
  builder.id = kTrayId;
  return builder;
}

void tray_builder_tooltip(shell::TrayBuilder& builder) { builder.tooltip = "Hydrel"; }

platform::Result<std::shared_ptr<shell::TrayIcon>> create_tray_icon(shell::App& app, std::shared_ptr<shell::Menu> menu) {
  std::optional<shell::Image> icon = app.app_window_icon();
  if (!icon) platform::fatal_stop("the configuration has no default window icon for the tray");

  shell::TrayBuilder builder = tray_builder_id();
  builder.icon = std::move(icon);
  tray_builder_tooltip(builder);
  builder.menu = std::move(menu);
  // The left button is taken by on_tray_click, which shows the window, so it must not open the
  // menu too.
  builder.menu_on_left_click = false;
  builder.on_menu = on_tray_menu;
  builder.on_icon = on_tray_click;
  return app.tray_build(std::move(builder));
}

void on_tray_click(shell::App& app, const shell::TrayIconEvent& event) {
  // A click reports both press and release; testing for the release makes one click act once.
  if (event.kind == shell::TrayEventKind::Click && event.button == shell::MouseButton::Left &&
      event.state == shell::ButtonState::Up) {
    show_main_window(app);
  }
}

}  // namespace app_lib
