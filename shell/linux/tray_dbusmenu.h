#pragma once
// The tray menu exported over D-Bus with the com.canonical.dbusmenu protocol, for the desktop's
// tray host to draw. Lives on the main loop.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tray_glib_ptr.h"
#include "tray_menu_item.h"

namespace shell::gtk {

class DbusMenu : public TrayMenuItem::Listener {
 public:
  static constexpr const char* kPath = "/MenuBar";
  using OnClicked = std::function<void(const std::string& item_id)>;

  static platform::Result<std::unique_ptr<DbusMenu>> export_menu(GDBusConnection* connection,
                                                                 std::vector<std::shared_ptr<TrayMenuItem>> items,
                                                                 OnClicked on_clicked);
  ~DbusMenu() override;
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  void item_changed(const TrayMenuItem& item) override;

 private:
  DbusMenu(GDBusConnection* connection, std::vector<std::shared_ptr<TrayMenuItem>> items, OnClicked on_clicked);

  static void on_method_call(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                             const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                                   const gchar* property, GError** error, gpointer self);
  void handle(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation);

  // The menu's root is 0; item i of the list is i + 1.
  const TrayMenuItem* item(int id) const;
  bool known(int id) const { return id == 0 || item(id) != nullptr; }
  GVariant* properties(int id, const std::vector<std::string>& names) const;
  GVariant* layout(int id, int depth, const std::vector<std::string>& names) const;
  // Answers a click; false when the id names no entry.
  bool event(int id, const std::string& event_id, std::vector<std::string>& clicked) const;

  GObjectPtr<GDBusConnection> connection_;
  std::vector<std::shared_ptr<TrayMenuItem>> items_;
  OnClicked on_clicked_;
  guint registration_ = 0;
  guint32 revision_ = 1;
};

}  // namespace shell::gtk
