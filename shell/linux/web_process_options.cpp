#include "web_process_options.h"

#include <glib.h>

namespace shell::gtk {

void set_web_process_options() {
  // The pages are small and mostly hidden: JavaScriptCore's interpreter runs them fast enough,
  // and the web process then keeps no compiled code or compiler data (about 15 MB of private
  // memory). The web process inherits this; a value the user set is kept.
  g_setenv("JSC_useJIT", "0", FALSE);
}

}  // namespace shell::gtk
