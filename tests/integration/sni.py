"""The tray side of a desktop, played by the test: a StatusNotifierWatcher (which also counts as
the host that shows the items) and a client of one registered item and its dbusmenu menu."""

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
DBUSMENU = "com.canonical.dbusmenu"

DBusGMainLoop(set_as_default=True)


def connect(address):
    """A connection to the desktop's session bus, served from the default GLib context."""
    return dbus.bus.BusConnection(address)


class Watcher(dbus.service.Object):
    """Owns org.kde.StatusNotifierWatcher and keeps the items that register, in order."""

    def __init__(self, bus):
        self._watcher_bus = bus
        # Not `_name`: dbus.service.Object keeps its own there.
        self._owned_name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
        super().__init__(bus, WATCHER_PATH)
        self.items = []  # (bus name, object path)
        self.registrations = 0
        bus.add_signal_receiver(self._name_owner_changed, "NameOwnerChanged", dbus.BUS_DAEMON_IFACE,
                                dbus.BUS_DAEMON_NAME, dbus.BUS_DAEMON_PATH)

    # An item names itself by its bus name (path /StatusNotifierItem) or by its object path.
    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        if service.startswith("/"):
            name, path = sender, service
        else:
            name, path = service, "/StatusNotifierItem"
        self.registrations += 1
        if (name, path) not in self.items:
            self.items.append((name, path))
            self.StatusNotifierItemRegistered(f"{name}{path}")
            self.PropertiesChanged(WATCHER, {"RegisteredStatusNotifierItems": self._registered()}, [])

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, item):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    def _registered(self):
        return dbus.Array([f"{n}{p}" for n, p in self.items], signature="s")

    def _properties(self):
        return {
            "RegisteredStatusNotifierItems": self._registered(),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        properties = self._properties()
        if interface != WATCHER or name not in properties:
            raise dbus.exceptions.DBusException(f"no property {interface}.{name}",
                                                name="org.freedesktop.DBus.Error.UnknownProperty")
        return properties[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self._properties() if interface == WATCHER else {}

    @dbus.service.signal(dbus.PROPERTIES_IFACE, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    def _name_owner_changed(self, name, old_owner, new_owner):
        if new_owner:
            return
        for item in [i for i in self.items if i[0] in (name, old_owner)]:
            self.items.remove(item)
            self.StatusNotifierItemUnregistered(f"{item[0]}{item[1]}")

    def release(self):
        self.remove_from_connection()
        self._owned_name = None  # releases the name while the connection is still open


class TrayItem:
    """A registered StatusNotifierItem as a host sees it."""

    def __init__(self, bus, name, path):
        self._bus = bus
        self.name, self.path = name, path
        self._object = bus.get_object(name, path, introspect=False)

    def prop(self, name):
        return self._object.Get(ITEM, name, dbus_interface=dbus.PROPERTIES_IFACE)

    def tooltip_texts(self):
        """The tooltip's title and description."""
        _icon_name, _pixmaps, title, description = self.prop("ToolTip")
        return str(title), str(description)

    def activate(self, x=0, y=0):
        """A left click on the icon."""
        self._object.Activate(dbus.Int32(x), dbus.Int32(y), dbus_interface=ITEM)

    def menu(self):
        return Menu(self._bus, self.name, str(self.prop("Menu")))


class Menu:
    """The dbusmenu menu of an item."""

    def __init__(self, bus, name, path):
        self._object = bus.get_object(name, path, introspect=False)

    def entries(self):
        """(id, label) of every entry below the root, in menu order; separators have label None."""
        _revision, layout = self._object.GetLayout(dbus.Int32(0), dbus.Int32(-1), dbus.Array([], signature="s"),
                                                   dbus_interface=DBUSMENU)
        found = []

        def walk(node):
            entry_id, properties, children = node
            for child in children:
                child_id, child_props, _ = child
                if str(child_props.get("type", "standard")) == "separator":
                    found.append((int(child_id), None))
                else:
                    found.append((int(child_id), str(child_props.get("label", "")).replace("_", "")))
                walk(child)

        walk(layout)
        return found

    def entry_id(self, label):
        for entry_id, text in self.entries():
            if text == label:
                return entry_id
        raise LookupError(f"no menu entry labelled {label!r} in {self.entries()}")

    def click(self, label, ends_program=False):
        """Sends the entry's "clicked" event. An entry that ends the program may end it before
        the reply is out; hosts only log that, and so `ends_program` lets it pass."""
        try:
            self._object.Event(dbus.Int32(self.entry_id(label)), "clicked", dbus.Int32(0, variant_level=1),
                               dbus.UInt32(0), dbus_interface=DBUSMENU)
        except dbus.exceptions.DBusException as e:
            if not (ends_program and e.get_dbus_name() == "org.freedesktop.DBus.Error.NoReply"):
                raise
