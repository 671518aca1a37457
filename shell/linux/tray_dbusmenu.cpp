/*
 * Serves a flat tray menu over D-Bus under the interface com.canonical.dbusmenu. export_menu
 * registers the object and then listens to the items; calls reach handle through on_method_call
 * and are answered from the items' current state by way of layout, properties and event. An item's
 * id is its position in items_ plus one, and 0 is the root that holds them all. A changed item
 * arrives in item_changed, which signals its label and a new layout revision. Clicks are gathered
 * during a call and passed to on_clicked_ after the reply.
 */
#include "tray_dbusmenu.h"

#include <algorithm>

#include "tray_dbus_interface.h"

namespace shell::gtk {
namespace {

constexpr const char* kInterface = "com.canonical.dbusmenu";

// Built on the first call and then shared by every menu. GDBus checks incoming arguments against
// these signatures before handle runs, so changing one here means changing the matching
// g_variant_get format there.
GDBusInterfaceInfo* interface_info() {
  static InterfaceInfoPtr info = make_interface_info(DbusInterface{
      .name = kInterface,
      .methods =
          {
              {"GetLayout",
               {{"parentId", "i"}, {"recursionDepth", "i"}, {"propertyNames", "as"}},
               {{"revision", "u"}, {"layout", "(ia{sv}av)"}}},
              {"GetGroupProperties", {{"ids", "ai"}, {"propertyNames", "as"}}, {{"properties", "a(ia{sv})"}}},
              {"GetProperty", {{"id", "i"}, {"name", "s"}}, {{"value", "v"}}},
              {"Event", {{"id", "i"}, {"eventId", "s"}, {"data", "v"}, {"timestamp", "u"}}, {}},
              {"EventGroup", {{"events", "a(isvu)"}}, {{"idErrors", "ai"}}},
              {"AboutToShow", {{"id", "i"}}, {{"needUpdate", "b"}}},
              {"AboutToShowGroup", {{"ids", "ai"}}, {{"updatesNeeded", "ai"}, {"idErrors", "ai"}}},
          },
      .signals =
          {
              {"ItemsPropertiesUpdated", {{"updatedProps", "a(ia{sv})"}, {"removedProps", "a(ias)"}}},
              {"LayoutUpdated", {{"revision", "u"}, {"parent", "i"}}},
              {"ItemActivationRequested", {{"id", "i"}, {"timestamp", "u"}}},
          },
      .properties = {{"Version", "u"}, {"TextDirection", "s"}, {"Status", "s"}, {"IconThemePath", "as"}},
  });
  return info.get();
}

// dbusmenu reads an underscore as the mark of a mnemonic; a literal one is doubled.
std::string menu_label(const std::string& text) {
  // The text a_b becomes a__b. Going byte by byte is sound for UTF-8, where an underscore byte is
  // never part of a longer character.
  std::string label;
  for (char c : text) {
    if (c == '_') label += '_';
    label += c;
  }
  return label;
}

// The &s format only lends a pointer into the array; emplace_back copies the text, so the caller
// may drop the array afterwards.
std::vector<std::string> strings_of(GVariant* array) {
  std::vector<std::string> out;
  GVariantIter iter;
  g_variant_iter_init(&iter, array);
  const gchar* text = nullptr;
  while (g_variant_iter_next(&iter, "&s", &text)) out.emplace_back(text);
  return out;
}

std::vector<int> ints_of(GVariant* array) {
  std::vector<int> out;
  GVariantIter iter;
  g_variant_iter_init(&iter, array);
  gint32 value = 0;
  while (g_variant_iter_next(&iter, "i", &value)) out.push_back(value);
  return out;
}

// This completes the invocation, so handle has to return right after it and must not answer a
// second time.
void return_unknown(GDBusMethodInvocation* invocation, int id) {
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "unknown menu item %d", id);
}

}  // namespace

DbusMenu::DbusMenu(GDBusConnection* connection, std::vector<std::shared_ptr<TrayMenuItem>> items, OnClicked on_clicked)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))), items_(std::move(items)), on_clicked_(std::move(on_clicked)) {}

platform::Result<std::unique_ptr<DbusMenu>> DbusMenu::export_menu(GDBusConnection* connection,
                                                                  std::vector<std::shared_ptr<TrayMenuItem>> items,
                                                                  OnClicked on_clicked) {
  std::unique_ptr<DbusMenu> menu(new DbusMenu(connection, std::move(items), std::move(on_clicked)));
  static const GDBusInterfaceVTable vtable = {&DbusMenu::on_method_call, &DbusMenu::on_get_property, nullptr, {}};
  GError* error = nullptr;
  // GDBus keeps the raw menu pointer and hands it back as self. It stays valid when the unique_ptr
  // moves to the caller, since the menu itself does not move.
  menu->registration_ =
      g_dbus_connection_register_object(connection, kPath, interface_info(), &vtable, menu.get(), nullptr, &error);
  if (menu->registration_ == 0) {
    return platform::fail(take_message(error));
  }
  // Listening starts after registration has succeeded, so no change is signalled for a menu that
  // was not exported.
  for (const auto& item : menu->items_) item->add_listener(menu.get());
  return menu;
}

DbusMenu::~DbusMenu() {
  // The items are shared and may outlive the menu, so they must not keep a pointer to it.
  for (const auto& item : items_) item->remove_listener(this);
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_.get(), registration_);
}

const TrayMenuItem* DbusMenu::item(int id) const {
  // With 3 items, ids 1 to 3 map to indexes 0 to 2; the root 0, negative ids and 4 give null.
  if (id < 1 || static_cast<std::size_t>(id) > items_.size()) return nullptr;
  return items_[static_cast<std::size_t>(id - 1)].get();
}

// An empty list of names selects every property. The result is a floating variant: the caller
// passes it to an @ format, which takes it over, or sinks it before unreferencing.
GVariant* DbusMenu::properties(int id, const std::vector<std::string>& names) const {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  // A value that was not asked for is still floating and owned by nobody, so it is sunk and freed
  // here.
  auto add = [&](const char* name, GVariant* value) {
    if (names.empty() || std::find(names.begin(), names.end(), name) != names.end())
      g_variant_builder_add(&builder, "{sv}", name, value);
    else
      g_variant_unref(g_variant_ref_sink(value));
  };
  if (id == 0) {
    add("children-display", g_variant_new_string("submenu"));
  } else if (const TrayMenuItem* entry = item(id); entry != nullptr) {
    if (entry->separator()) {
      add("type", g_variant_new_string("separator"));
    } else {
      add("label", g_variant_new_string(menu_label(entry->text()).c_str()));
      add("enabled", g_variant_new_boolean(entry->enabled()));
    }
  }
  return g_variant_builder_end(&builder);
}

// Only the root has children, so the recursion ends after one level. A depth of 0 leaves them out,
// while -1 or any other nonzero depth lists them all; the depth of -2 that the items then receive
// has no effect.
GVariant* DbusMenu::layout(int id, int depth, const std::vector<std::string>& names) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (id == 0 && depth != 0)
    for (std::size_t i = 1; i <= items_.size(); ++i)
      g_variant_builder_add(&children, "v", layout(static_cast<int>(i), depth - 1, names));
  return g_variant_new("(i@a{sv}av)", id, properties(id, names), &children);
}

// False means an unknown id and nothing else. Other event types, and clicks on separators or
// disabled items, are accepted without effect. item() gives null for the root, hence the null
// check.
bool DbusMenu::event(int id, const std::string& event_id, std::vector<std::string>& clicked) const {
  if (!known(id)) return false;
  const TrayMenuItem* entry = item(id);
  if (event_id == "clicked" && entry != nullptr && !entry->separator() && entry->enabled()) clicked.push_back(entry->id());
  return true;
}

void DbusMenu::handle(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
  // Holds copies of the item ids, which do not depend on the call's parameters.
  std::vector<std::string> clicked;
  if (method == "GetLayout") {
    gint32 parent = 0, depth = 0;
    GVariant* names = nullptr;
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
    const auto wanted = strings_of(names);
    g_variant_unref(names);
    if (!known(parent)) return return_unknown(invocation, parent);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", revision_, layout(parent, depth, wanted)));
  } else if (method == "GetGroupProperties") {
    GVariant* ids = nullptr;
    GVariant* names = nullptr;
    g_variant_get(parameters, "(@ai@as)", &ids, &names);
    std::vector<int> wanted_ids = ints_of(ids);
    const auto wanted = strings_of(names);
    g_variant_unref(ids);
    g_variant_unref(names);
    // No ids means the whole menu, root included: with 2 items the list becomes 0, 1, 2.
    if (wanted_ids.empty())
      for (int i = 0; i <= static_cast<int>(items_.size()); ++i) wanted_ids.push_back(i);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    // Unknown ids are left out of the answer and raise no error.
    for (int id : wanted_ids)
      if (known(id)) g_variant_builder_add(&out, "(i@a{sv})", id, properties(id, wanted));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
  } else if (method == "GetProperty") {
    gint32 id = 0;
    const gchar* name = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &name);
    if (!known(id)) return return_unknown(invocation, id);
    // properties returns a floating variant, so it is sunk to give the unref below a reference to
    // drop. The value found has a reference of its own and outlives props.
    GVariant* props = g_variant_ref_sink(properties(id, {name}));
    GVariant* value = g_variant_lookup_value(props, name, nullptr);
    g_variant_unref(props);
    if (value == nullptr)
      return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                   "menu item %d has no property %s", id, name);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    g_variant_unref(value);
  } else if (method == "Event") {
    gint32 id = 0;
    const gchar* event_id = nullptr;
    g_variant_get(parameters, "(i&svu)", &id, &event_id, nullptr, nullptr);
    if (!event(id, event_id, clicked)) return return_unknown(invocation, id);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (method == "EventGroup") {
    GVariant* events = nullptr;
    g_variant_get(parameters, "(@a(isvu))", &events);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    GVariantIter iter;
    g_variant_iter_init(&iter, events);
    gint32 id = 0;
    const gchar* event_id = nullptr;
    std::size_t count = 0, failed = 0;
    // The borrowed event_id is valid only while events is held, so the unref waits until the loop
    // is done.
    while (g_variant_iter_next(&iter, "(i&svu)", &id, &event_id, nullptr, nullptr)) {
      ++count;
      if (!event(id, event_id, clicked)) {
        ++failed;
        g_variant_builder_add(&errors, "i", id);
      }
    }
    g_variant_unref(events);
    // Some unknown ids are reported in the reply: with 2 items, events for 1, 9 and 2 return 9 and
    // still handle 1 and 2. If all fail, the call itself fails, naming the last id; clicked is
    // then empty, so returning early loses no click. An empty group succeeds.
    if (count > 0 && failed == count) {
      // The builder was never ended, so its memory has to be released by hand.
      g_variant_builder_clear(&errors);
      return return_unknown(invocation, id);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
  } else if (method == "AboutToShow") {
    // No update is ever asked for here, because item_changed announces changes when they happen.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (method == "AboutToShowGroup") {
    GVariant* ids = nullptr;
    g_variant_get(parameters, "(@ai)", &ids);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    for (int id : ints_of(ids))
      if (!known(id)) g_variant_builder_add(&errors, "i", id);
    g_variant_unref(ids);
    // The first list is always empty, and an empty array needs its element type spelled out.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@aiai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0), &errors));
  }
  // The host has its answer before the click runs, whatever the click then does.
  for (const auto& id : clicked) on_clicked_(id);
}

void DbusMenu::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                              GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  static_cast<DbusMenu*>(self)->handle(method, parameters, invocation);
}

GVariant* DbusMenu::on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                    GError** error, gpointer) {
  // These values are the same for every menu, so self is not needed.
  const std::string name = property;
  if (name == "Version") return g_variant_new_uint32(3);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  // GDBus requires an error to be set whenever null is returned.
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

void DbusMenu::item_changed(const TrayMenuItem& changed) {
  int id = 0;
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == &changed) id = static_cast<int>(i + 1);
  // Position 0 is the root's id, so here it means the item is not in this menu.
  if (id == 0) return;
  GVariantBuilder updated;
  g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
  // The names filter limits the signal to the label; a separator has none and yields an empty set.
  g_variant_builder_add(&updated, "(i@a{sv})", id, properties(id, {"label"}));
  g_dbus_connection_emit_signal(connection_.get(), nullptr, kPath, kInterface, "ItemsPropertiesUpdated",
                                g_variant_new("(a(ia{sv})@a(ias))", &updated, g_variant_new_array(G_VARIANT_TYPE("(ias)"), nullptr, 0)), nullptr);
  // Raised before the signal, so that LayoutUpdated and the GetLayout answer that follows carry
  // the same number. The parent 0 marks the whole menu as changed.
  ++revision_;
  g_dbus_connection_emit_signal(connection_.get(), nullptr, kPath, kInterface, "LayoutUpdated",
                                g_variant_new("(ui)", revision_, 0), nullptr);
}

}  // namespace shell::gtk
