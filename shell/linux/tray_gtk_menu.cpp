/*
 * Builds one GTK menu widget per tray entry and keeps the labels in step with the entries. The
 * constructor registers the menu as a listener on each entry, item_changed then relabels the
 * matching widget, and a click travels from GTK's activate signal through on_activate to the click
 * handler with the entry's id.
 */
#include "tray_gtk_menu.h"

namespace shell::gtk {

TrayGtkMenu::TrayGtkMenu(std::vector<std::shared_ptr<TrayMenuItem>> items, OnClicked on_clicked)
    : items_(std::move(items)), on_clicked_(std::move(on_clicked)), menu_(GTK_WIDGET(g_object_ref_sink(gtk_menu_new()))) {
  for (const auto& item : items_) {
    GtkWidget* widget = item->separator() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item->text().c_str());
    gtk_widget_set_sensitive(widget, item->enabled());
    if (!item->separator()) {
      g_object_set_data_full(G_OBJECT(widget), "tray-item-id", g_strdup(item->id().c_str()), g_free);
      g_signal_connect(widget, "activate", G_CALLBACK(&TrayGtkMenu::on_activate), this);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), widget);
    widgets_.emplace_back(item.get(), widget);
    item->add_listener(this);
  }
  gtk_widget_show_all(menu_.get());
}

TrayGtkMenu::~TrayGtkMenu() {
  // The items are shared and can outlive this menu, so each must drop its raw listener pointer
  // before the widgets go.
  for (const auto& item : items_) item->remove_listener(this);
  gtk_widget_destroy(menu_.get());
}

void TrayGtkMenu::popup(const GdkEvent* trigger) { gtk_menu_popup_at_pointer(GTK_MENU(menu_.get()), trigger); }

void TrayGtkMenu::item_changed(const TrayMenuItem& item) {
  for (const auto& [entry, widget] : widgets_)
    if (entry == &item) gtk_menu_item_set_label(GTK_MENU_ITEM(widget), item.text().c_str());
}

void TrayGtkMenu::on_activate(GtkMenuItem* widget, gpointer self) {
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "tray-item-id"));
  if (id != nullptr) static_cast<TrayGtkMenu*>(self)->on_clicked_(id);
}

}  // namespace shell::gtk
