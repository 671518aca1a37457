#pragma once
// Owners of the GLib handles the tray keeps beyond one function.
#include <memory>

#include <gio/gio.h>

namespace shell::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

struct InterfaceInfoUnref {
  void operator()(GDBusInterfaceInfo* info) const { g_dbus_interface_info_unref(info); }
};
using InterfaceInfoPtr = std::unique_ptr<GDBusInterfaceInfo, InterfaceInfoUnref>;

}  // namespace shell::gtk
