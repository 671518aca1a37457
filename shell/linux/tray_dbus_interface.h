#pragma once
// D-Bus interface descriptions written as C++ tables rather than introspection XML.
#include <vector>

#include "tray_glib_ptr.h"

namespace shell::gtk {

struct DbusArg {
  const char* name;
  const char* signature;
};

struct DbusMethod {
  const char* name;
  std::vector<DbusArg> in;
  std::vector<DbusArg> out;
};

struct DbusSignal {
  const char* name;
  std::vector<DbusArg> args;
};

struct DbusProperty {
  const char* name;
  const char* signature;  // read-only
};

struct DbusInterface {
  const char* name;
  std::vector<DbusMethod> methods;
  std::vector<DbusSignal> signals;
  std::vector<DbusProperty> properties;
};

InterfaceInfoPtr make_interface_info(const DbusInterface& description);

}  // namespace shell::gtk
