/*
 * Picks between two ways of showing a tray icon and keeps the icons that were built, by id.
 * tray_build checks the builder, makes an icon and starts it; the icon opens its own bus
 * connection, exports the menu, then starts the notifier item, whose registration state hides or
 * shows the status icon. Clicks from either path end in the builder's handlers. Without a bus the
 * status icon stands alone. Tooltip changes are applied on the main loop, while the table of icons
 * has a mutex because it is read from another thread too.
 */
#include "tray_host.h"

#include <map>
#include <mutex>

#include <gtk/gtk.h>

#include "tray_dbusmenu.h"
#include "tray_gtk_menu.h"
#include "tray_menu_item.h"
#include "tray_pixmap.h"
#include "tray_status_icon.h"
#include "tray_status_notifier.h"

namespace shell::gtk {
namespace {

// A connection of the icon's own: every icon needs its own /StatusNotifierItem object.
GDBusConnection* open_session_bus() {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address == nullptr) {
    g_error_free(error);
    return nullptr;
  }
  // MESSAGE_BUS_CONNECTION makes GLib send the Hello call that gives this connection its unique
  // name; without it the bus would refuse its other traffic.
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (connection == nullptr) g_error_free(error);
  return connection;
}

bool have_display() { return gdk_display_get_default() != nullptr; }

// One tray icon: shown through the desktop's StatusNotifierWatcher when there is one, as an
// XEmbed status icon while there is none.
class TrayIconImpl : public TrayIcon {
 public:
  TrayIconImpl(App& app, TrayBuilder builder, std::vector<std::shared_ptr<TrayMenuItem>> items)
      : app_(app), builder_(std::move(builder)), items_(std::move(items)), tooltip_(builder_.tooltip) {}

  ~TrayIconImpl() override {
    // The pieces refer to this icon; they go before its members do.
    status_icon_.reset();
    // The status icon, gone by now, held a reference to this menu, so the two cannot be swapped.
    gtk_menu_.reset();
    status_notifier_.reset();
    dbus_menu_.reset();
  }

  platform::Status start() {
    connection_.reset(open_session_bus());
    // Either a bus or a display is enough to go on; lacking both is an error.
    if (!connection_ && !have_display()) return platform::fail("no session bus and no display for the tray icon");
    if (!connection_) {
      show_status_icon(true);
      return {};
    }
    // The menu is exported before the item, because the item's Menu property names this path and a
    // host may read it as soon as the item is registered.
    auto menu = DbusMenu::export_menu(connection_.get(), items_, [this](const std::string& id) { menu_clicked(id); });
    if (!menu) return platform::fail(menu.error());
    dbus_menu_ = std::move(*menu);
    StatusNotifierDescription description{
        .id = builder_.id,
        .title = app_.context().product_name,
        .tooltip = tooltip_,
        .icon = builder_.icon,
        .menu_path = DbusMenu::kPath,
        .item_is_menu = builder_.menu_on_left_click,
    };
    StatusNotifierHandlers handlers{
        .on_icon = [this](const TrayIconEvent& event) { icon_event(event); },
        .on_context_menu = [this](int, int) {
          // The request came over D-Bus, so there is no GDK event to pass as the trigger.
          if (TrayGtkMenu* menu = gtk_menu()) menu->popup(nullptr);
        },
        .on_registered = [this](bool registered) { show_status_icon(!registered); },
    };
    auto item = StatusNotifierItem::start(connection_.get(), std::move(description), std::move(handlers));
    if (!item) return platform::fail(item.error());
    status_notifier_ = std::move(*item);
    return {};
  }

  const std::string& id() const override { return builder_.id; }

  void flush() {
    if (!connection_) return;
    GError* error = nullptr;
    if (!g_dbus_connection_flush_sync(connection_.get(), nullptr, &error)) g_error_free(error);
  }

  platform::Status set_tooltip(const std::string& text) override {
    auto apply = [this, &text] {
      // Stored first and unconditionally, so a status icon made later starts with the current
      // text.
      tooltip_ = text;
      if (status_notifier_) status_notifier_->set_tooltip(text);
      if (status_icon_) status_icon_->set_tooltip(text);
    };
    // The lambda holds text by reference, which works because the other thread waits until the
    // loop has run it.
    if (app_.on_loop_thread()) apply();
    else app_.run_on_loop_and_wait(apply);
    return {};
  }

 private:
  void menu_clicked(const std::string& id) {
    if (builder_.on_menu) builder_.on_menu(app_, MenuEvent{id});
  }
  void icon_event(const TrayIconEvent& event) {
    if (builder_.on_icon) builder_.on_icon(app_, event);
  }

  // Made on first use, and only where GTK has a display to show it on.
  TrayGtkMenu* gtk_menu() {
    if (!gtk_menu_ && have_display())
      gtk_menu_ = std::make_unique<TrayGtkMenu>(items_, [this](const std::string& id) { menu_clicked(id); });
    return gtk_menu_.get();
  }

  void show_status_icon(bool show) {
    if (!show) {
      // Hidden rather than destroyed, so it can come back when the watcher goes away.
      if (status_icon_) status_icon_->set_visible(false);
      return;
    }
    TrayGtkMenu* menu = gtk_menu();
    // Without a display there is no menu and no icon, and this is not reported as an error.
    if (menu == nullptr) return;
    if (!status_icon_)
      status_icon_ = std::make_unique<TrayStatusIcon>(builder_.icon, app_.context().product_name, tooltip_,
                                                      builder_.menu_on_left_click,
                                                      [this](const TrayIconEvent& event) { icon_event(event); }, *menu);
    status_icon_->set_visible(true);
  }

  App& app_;
  TrayBuilder builder_;
  std::vector<std::shared_ptr<TrayMenuItem>> items_;
  std::string tooltip_;
  GObjectPtr<GDBusConnection> connection_;
  std::unique_ptr<DbusMenu> dbus_menu_;
  std::unique_ptr<StatusNotifierItem> status_notifier_;
  std::unique_ptr<TrayGtkMenu> gtk_menu_;
  std::unique_ptr<TrayStatusIcon> status_icon_;
};

class TrayHostImpl : public TrayHost {
 public:
  explicit TrayHostImpl(App& app) : app_(app) {}

  platform::Result<std::shared_ptr<MenuItem>> menu_item_new(const std::string& id, const std::string& text,
                                                            bool enabled) override {
    return std::make_shared<TrayMenuItem>(app_, id, text, enabled, false);
  }

  platform::Result<std::shared_ptr<MenuItem>> menu_separator_new() override {
    return std::make_shared<TrayMenuItem>(app_, "", "", true, true);
  }

  platform::Result<std::shared_ptr<Menu>> menu_from_items(std::vector<std::shared_ptr<MenuItem>> items) override {
    // Only a check: the converted list is dropped and the menu keeps the original pointers, which
    // tray_build converts again.
    if (auto ours = own_items(items); !ours) return platform::fail(ours.error());
    return std::make_shared<Menu>(Menu{std::move(items)});
  }

  platform::Result<std::shared_ptr<TrayIcon>> tray_build(TrayBuilder builder) override {
    if (find_tray(builder.id)) return platform::fail("a tray icon with the id " + builder.id + " exists already");
    if (builder.icon && !image_well_formed(*builder.icon)) return platform::fail("the tray icon's pixels do not fit its size");
    std::vector<std::shared_ptr<TrayMenuItem>> items;
    if (builder.menu) {
      auto ours = own_items(builder.menu->items);
      if (!ours) return platform::fail(ours.error());
      items = std::move(*ours);
    }
    // Copied out before the builder is moved into the icon, since the table needs it afterwards.
    const std::string id = builder.id;
    auto icon = std::make_shared<TrayIconImpl>(app_, std::move(builder), std::move(items));
    // An icon that fails to start never enters the table and is destroyed on return.
    if (auto started = icon->start(); !started) return platform::fail(started.error());
    // Locked this late because find_tray above takes the same mutex, which is not recursive.
    std::lock_guard lock(trays_mutex_);
    trays_.emplace(id, icon);
    return std::shared_ptr<TrayIcon>(icon);
  }

  // The refresh looks the icon up from the reminder thread too.
  std::shared_ptr<TrayIcon> find_tray(std::string_view id) override {
    std::lock_guard lock(trays_mutex_);
    auto it = trays_.find(id);
    return it == trays_.end() ? nullptr : it->second;
  }

  void flush() override {
    std::lock_guard lock(trays_mutex_);
    for (auto& [id, icon] : trays_) icon->flush();
  }

 private:
  static platform::Result<std::vector<std::shared_ptr<TrayMenuItem>>> own_items(
      const std::vector<std::shared_ptr<MenuItem>>& items) {
    std::vector<std::shared_ptr<TrayMenuItem>> ours;
    for (const auto& item : items) {
      // A null pointer or another kind of MenuItem gives null here, and one such entry rejects the
      // whole list.
      auto cast = std::dynamic_pointer_cast<TrayMenuItem>(item);
      if (!cast) return platform::fail("a menu item that this tray did not make");
      ours.push_back(std::move(cast));
    }
    return ours;
  }

  App& app_;
  std::mutex trays_mutex_;
  // std::less<> lets find_tray look up a string_view without building a string.
  std::map<std::string, std::shared_ptr<TrayIconImpl>, std::less<>> trays_;
};

}  // namespace

std::unique_ptr<TrayHost> make_tray_host(App& app) { return std::make_unique<TrayHostImpl>(app); }

}  // namespace shell::gtk
