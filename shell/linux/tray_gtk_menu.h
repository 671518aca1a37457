#pragma once
// The tray menu as a GtkMenu, for the XEmbed status icon and for hosts that ask the program to
// show its menu itself. Lives on the main loop.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

#include "tray_glib_ptr.h"
#include "tray_menu_item.h"

namespace shell::gtk {

class TrayGtkMenu : public TrayMenuItem::Listener {
 public:
  using OnClicked = std::function<void(const std::string& item_id)>;
  TrayGtkMenu(std::vector<std::shared_ptr<TrayMenuItem>> items, OnClicked on_clicked);
  ~TrayGtkMenu() override;
  TrayGtkMenu(const TrayGtkMenu&) = delete;
  TrayGtkMenu& operator=(const TrayGtkMenu&) = delete;

  // At the pointer; `trigger` is the button press that asked for it, if any.
  void popup(const GdkEvent* trigger);
  void item_changed(const TrayMenuItem& item) override;

 private:
  static void on_activate(GtkMenuItem* widget, gpointer self);

  std::vector<std::shared_ptr<TrayMenuItem>> items_;
  OnClicked on_clicked_;
  GObjectPtr<GtkWidget> menu_;
  std::vector<std::pair<const TrayMenuItem*, GtkWidget*>> widgets_;  // owned by the menu
};

}  // namespace shell::gtk
