/*
 * Publishes the tray icon as a StatusNotifierItem object on the bus and announces it to the
 * desktop's watcher. start registers the object, then asks for a bus name and watches for the
 * watcher; once both are there, register_with_watcher makes the call, and set_registered passes
 * each change of outcome to the owner. Hosts read the description through on_get_property and send
 * clicks through on_method_call. The callbacks carry a raw pointer to the item, so the destructor
 * has to withdraw them.
 */
#include "tray_status_notifier.h"

#include <unistd.h>

#include <atomic>

#include "tray_dbus_interface.h"
#include "tray_pixmap.h"

namespace shell::gtk {
namespace {

constexpr const char* kInterface = "org.kde.StatusNotifierItem";
constexpr const char* kPath = "/StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

GDBusInterfaceInfo* interface_info() {
  // Built once and shared by every icon in the process; the static keeps it alive, so callers get
  // a borrowed pointer.
  static InterfaceInfoPtr info = make_interface_info(DbusInterface{
      .name = kInterface,
      .methods =
          {
              {"Activate", {{"x", "i"}, {"y", "i"}}, {}},
              {"SecondaryActivate", {{"x", "i"}, {"y", "i"}}, {}},
              {"ContextMenu", {{"x", "i"}, {"y", "i"}}, {}},
              {"Scroll", {{"delta", "i"}, {"orientation", "s"}}, {}},
          },
      .signals =
          {
              {"NewTitle", {}},
              {"NewIcon", {}},
              {"NewAttentionIcon", {}},
              {"NewOverlayIcon", {}},
              {"NewToolTip", {}},
              {"NewStatus", {{"status", "s"}}},
          },
      .properties =
          {
              {"Category", "s"},
              {"Id", "s"},
              {"Title", "s"},
              {"Status", "s"},
              {"WindowId", "i"},
              {"IconName", "s"},
              {"IconPixmap", "a(iiay)"},
              {"OverlayIconName", "s"},
              {"OverlayIconPixmap", "a(iiay)"},
              {"AttentionIconName", "s"},
              {"AttentionIconPixmap", "a(iiay)"},
              {"ToolTip", "(sa(iiay)ss)"},
              {"ItemIsMenu", "b"},
              {"Menu", "o"},
          },
  });
  return info.get();
}

std::string next_bus_name() {
  static std::atomic<unsigned> counter{0};
  // The process id and a counter keep names apart: process 4242 gets a name ending in -4242-1 for
  // its first icon and -4242-2 for its second.
  return "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

}  // namespace

StatusNotifierItem::StatusNotifierItem(GDBusConnection* connection, StatusNotifierDescription description,
                                       StatusNotifierHandlers handlers)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))),
      description_(std::move(description)),
      handlers_(std::move(handlers)),
      bus_name_(next_bus_name()),
      cancellable_(g_cancellable_new()) {}

platform::Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::start(GDBusConnection* connection,
                                                                                StatusNotifierDescription description,
                                                                                StatusNotifierHandlers handlers) {
  std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem(connection, std::move(description), std::move(handlers)));
  static const GDBusInterfaceVTable vtable = {&StatusNotifierItem::on_method_call,
                                              &StatusNotifierItem::on_get_property, nullptr, {}};
  GError* error = nullptr;
  // GLib gets the bare object address. It stays good when the unique_ptr is moved to the caller,
  // because only the pointer moves, not the object.
  item->registration_ =
      g_dbus_connection_register_object(connection, kPath, interface_info(), &vtable, item.get(), nullptr, &error);
  if (item->registration_ == 0) {
    return platform::fail(take_message(error));
  }

  // DO_NOT_QUEUE means a name already taken is reported as lost instead of leaving the item
  // waiting in the bus's queue.
  item->name_owner_ = g_bus_own_name_on_connection(
      connection, item->bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      [](GDBusConnection*, const gchar*, gpointer self) {
        auto* me = static_cast<StatusNotifierItem*>(self);
        me->name_acquired_ = true;
        me->register_with_watcher();
      },
      [](GDBusConnection*, const gchar*, gpointer self) {
        // This runs when the name cannot be had or is lost later, and also when the connection
        // closes.
        auto* me = static_cast<StatusNotifierItem*>(self);
        me->name_acquired_ = false;
        me->set_registered(false);
      },
      item.get(), nullptr);

  // A watcher that appears later (the desktop's panel restarting) gets the item again.
  item->watcher_watch_ = g_bus_watch_name_on_connection(
      connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
        auto* me = static_cast<StatusNotifierItem*>(self);
        // If the name is already held, the next call registers right away; otherwise the name
        // callback does it later.
        me->watcher_present_ = true;
        me->register_with_watcher();
      },
      [](GDBusConnection*, const gchar*, gpointer self) {
        auto* me = static_cast<StatusNotifierItem*>(self);
        me->watcher_present_ = false;
        me->set_registered(false);
      },
      item.get(), nullptr);
  return item;
}

StatusNotifierItem::~StatusNotifierItem() {
  // Cancelling does not remove a pending registration call; its callback still runs later from the
  // main loop, after this object is freed.
  g_cancellable_cancel(cancellable_.get());
  if (watcher_watch_ != 0) g_bus_unwatch_name(watcher_watch_);
  if (name_owner_ != 0) g_bus_unown_name(name_owner_);
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_.get(), registration_);
}

void StatusNotifierItem::register_with_watcher() {
  // The two callbacks can come in either order, so both call this, and the one that finds both
  // flags set goes on. When a watcher restarts while the name is still held, the item is announced
  // afresh.
  if (!name_acquired_ || !watcher_present_) return;
  g_dbus_connection_call(
      connection_.get(), kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
      g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer self) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply != nullptr) g_variant_unref(reply);
        // Worked out before self is touched: on cancellation self points to a destroyed item, so
        // the callback must return without using it.
        const bool cancelled = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        const bool registered = error == nullptr;
        if (error != nullptr) g_error_free(error);
        if (cancelled) return;  // the item is gone
        static_cast<StatusNotifierItem*>(self)->set_registered(registered);
      },
      this);
}

void StatusNotifierItem::set_registered(bool registered) {
  // Repeats are swallowed, so the owner hears of a state only when it differs from the last one.
  if (registered_ == registered) return;
  registered_ = registered;
  if (handlers_.on_registered) handlers_.on_registered(registered);
}

void StatusNotifierItem::set_tooltip(const std::string& text) {
  if (description_.tooltip == text) return;
  // Stored before the signal, which carries no text itself: hosts answer it by reading the ToolTip
  // property again.
  description_.tooltip = text;
  g_dbus_connection_emit_signal(connection_.get(), nullptr, kPath, kInterface, "NewToolTip", nullptr, nullptr);
}

GVariant* StatusNotifierItem::property(const std::string& name) const {
  auto empty_pixmaps = [] { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); };
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(description_.id.c_str());
  if (name == "Title") return g_variant_new_string(description_.title.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconPixmap") return pixmap_variant(description_.icon);
  if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName") return g_variant_new_string("");
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return empty_pixmaps();
  if (name == "ToolTip")
    return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), description_.tooltip.c_str(), "");
  if (name == "ItemIsMenu") return g_variant_new_boolean(description_.item_is_menu);
  if (name == "Menu") return g_variant_new_object_path(description_.menu_path.c_str());
  return nullptr;
}

GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                              const gchar* name, GError** error, gpointer self) {
  GVariant* value = static_cast<StatusNotifierItem*>(self)->property(name);
  // GDBus expects an error to be set whenever a getter returns null.
  if (value == nullptr) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return value;
}

void StatusNotifierItem::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  auto* me = static_cast<StatusNotifierItem*>(self);
  const std::string name = method;
  gint32 x = 0, y = 0;
  // Scroll carries an integer and a string, so unpacking it as two integers would not match its
  // type; x and y stay 0.
  if (name != "Scroll") g_variant_get(parameters, "(ii)", &x, &y);
  // The reply gives up the invocation, which is why the method name and the coordinates were
  // copied out above.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // The host has its answer before the handlers run.
  TrayIconEvent event{.kind = TrayEventKind::Click, .state = ButtonState::Up, .x = double(x), .y = double(y)};
  // These calls tell nothing of press or release, so each is reported as a click with state Up,
  // and the method name alone decides the button.
  if (name == "Activate") {
    event.button = MouseButton::Left;
  } else if (name == "SecondaryActivate") {
    event.button = MouseButton::Middle;
  } else if (name == "ContextMenu") {
    event.button = MouseButton::Right;
  } else {
    return;  // Scroll: the icon has nothing to scroll
  }
  if (me->handlers_.on_icon) me->handlers_.on_icon(event);
  // A context menu request is reported twice over: first as a right click to on_icon, then here to
  // open the menu.
  if (name == "ContextMenu" && me->handlers_.on_context_menu) me->handlers_.on_context_menu(x, y);
}

}  // namespace shell::gtk
