#pragma once
// The tray icon as an XEmbed status icon, for desktops without a StatusNotifierWatcher.
// Lives on the main loop.
#include <functional>
#include <optional>
#include <string>

#include <gtk/gtk.h>

#include "shell/tray.h"
#include "tray_glib_ptr.h"
#include "tray_gtk_menu.h"

namespace shell::gtk {

class TrayStatusIcon {
 public:
  // `menu` outlives the icon.
  TrayStatusIcon(const std::optional<Image>& icon, const std::string& title, const std::string& tooltip,
                 bool menu_on_left_click, std::function<void(const TrayIconEvent&)> on_icon, TrayGtkMenu& menu);
  ~TrayStatusIcon();
  TrayStatusIcon(const TrayStatusIcon&) = delete;
  TrayStatusIcon& operator=(const TrayStatusIcon&) = delete;

  void set_visible(bool visible);
  void set_tooltip(const std::string& text);

 private:
  static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer self);

  bool menu_on_left_click_;
  std::function<void(const TrayIconEvent&)> on_icon_;
  TrayGtkMenu& menu_;
  GObjectPtr<GtkStatusIcon> icon_;
};

}  // namespace shell::gtk
