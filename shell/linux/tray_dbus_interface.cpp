/*
 * Turns a DbusInterface table into the GDBusInterfaceInfo that GDBus works with.
 * make_interface_info fills the method, signal and property lists through null_terminated, and
 * args does the same for the argument lists nested in methods and signals. Every string is copied,
 * so the table may be a temporary.
 */
#include "tray_dbus_interface.h"

namespace shell::gtk {
namespace {

// Everything is allocated the way GDBus's own parser does, so that unreferencing the interface
// frees it all.
template <class Info, class Item, class Make>
Info** null_terminated(const std::vector<Item>& items, Make make) {
  // The extra slot stays null and marks the end, so an empty list becomes an array holding just
  // that null.
  Info** array = g_new0(Info*, items.size() + 1);
  for (std::size_t i = 0; i < items.size(); ++i) array[i] = make(items[i]);
  return array;
}

GDBusArgInfo** args(const std::vector<DbusArg>& list) {
  return null_terminated<GDBusArgInfo>(list, [](const DbusArg& arg) {
    auto* info = g_new0(GDBusArgInfo, 1);
    // g_new0 leaves the count at 0; it must start at 1 for the single unref that frees the info.
    info->ref_count = 1;
    info->name = g_strdup(arg.name);
    info->signature = g_strdup(arg.signature);
    return info;
  });
}

}  // namespace

InterfaceInfoPtr make_interface_info(const DbusInterface& description) {
  auto* info = g_new0(GDBusInterfaceInfo, 1);
  info->ref_count = 1;
  info->name = g_strdup(description.name);
  info->methods = null_terminated<GDBusMethodInfo>(description.methods, [](const DbusMethod& method) {
    auto* m = g_new0(GDBusMethodInfo, 1);
    m->ref_count = 1;
    m->name = g_strdup(method.name);
    m->in_args = args(method.in);
    m->out_args = args(method.out);
    return m;
  });
  info->signals = null_terminated<GDBusSignalInfo>(description.signals, [](const DbusSignal& signal) {
    auto* s = g_new0(GDBusSignalInfo, 1);
    s->ref_count = 1;
    s->name = g_strdup(signal.name);
    s->args = args(signal.args);
    return s;
  });
  info->properties = null_terminated<GDBusPropertyInfo>(description.properties, [](const DbusProperty& property) {
    auto* p = g_new0(GDBusPropertyInfo, 1);
    p->ref_count = 1;
    p->name = g_strdup(property.name);
    p->signature = g_strdup(property.signature);
    // Readable is the only flag set, so GDBus refuses writes by itself.
    p->flags = G_DBUS_PROPERTY_INFO_FLAGS_READABLE;
    return p;
  });
  return InterfaceInfoPtr(info);
}

}  // namespace shell::gtk
