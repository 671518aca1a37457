#pragma once
// The tray icon as a StatusNotifierItem on the session bus: the object /StatusNotifierItem
// under the name org.kde.StatusNotifierItem-<pid>-<n>, registered with the desktop's
// StatusNotifierWatcher whenever one is there. Lives on the main loop.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/tray.h"
#include "tray_glib_ptr.h"

namespace shell::gtk {

struct StatusNotifierDescription {
  std::string id;
  std::string title;
  std::string tooltip;
  std::optional<Image> icon;
  std::string menu_path;
  bool item_is_menu = false;  // the host opens the menu on a left click too
};

struct StatusNotifierHandlers {
  std::function<void(const TrayIconEvent&)> on_icon;
  // The host asks the program to show its menu itself.
  std::function<void(int x, int y)> on_context_menu;
  // True once a watcher has taken the item; false while none has.
  std::function<void(bool registered)> on_registered;
};

class StatusNotifierItem {
 public:
  static platform::Result<std::unique_ptr<StatusNotifierItem>> start(GDBusConnection* connection,
                                                                     StatusNotifierDescription description,
                                                                     StatusNotifierHandlers handlers);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  void set_tooltip(const std::string& text);
  const std::string& bus_name() const { return bus_name_; }

 private:
  StatusNotifierItem(GDBusConnection* connection, StatusNotifierDescription description, StatusNotifierHandlers handlers);

  static void on_method_call(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                             const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                                   const gchar* property, GError** error, gpointer self);
  GVariant* property(const std::string& name) const;
  void register_with_watcher();
  void set_registered(bool registered);

  GObjectPtr<GDBusConnection> connection_;
  StatusNotifierDescription description_;
  StatusNotifierHandlers handlers_;
  std::string bus_name_;
  GObjectPtr<GCancellable> cancellable_;
  guint registration_ = 0;
  guint name_owner_ = 0;
  guint watcher_watch_ = 0;
  bool name_acquired_ = false;
  bool watcher_present_ = false;
  std::optional<bool> registered_;
};

}  // namespace shell::gtk
