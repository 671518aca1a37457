#pragma once
// Owners of the GLib handles that the tray and the single-instance listener keep.
#include <memory>
#include <string>

#include <gio/gio.h>

#include "gobject_ptr.h"

namespace shell::gtk {

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

struct InterfaceInfoUnref {
  void operator()(GDBusInterfaceInfo* info) const { g_dbus_interface_info_unref(info); }
};
using InterfaceInfoPtr = std::unique_ptr<GDBusInterfaceInfo, InterfaceInfoUnref>;

// The error's text; the error is freed.
inline std::string take_message(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

}  // namespace shell::gtk
