#include "web_process_options.h"

#include <glib.h>

namespace shell::gtk {

void set_web_process_options() {
  // The pages are small and mostly hidden: JavaScriptCore's interpreter runs them fast enough,
  // and the web process then keeps no compiled code or compiler data (about 15 MB of private
  // memory). The web process inherits these; a value the user set is kept.
  g_setenv("JSC_useJIT", "0", FALSE);
  // A page's live heap is a few MB, but the engine lets 32 MB pile up before its first full
  // collection; an animating page (the glass redraws its waves every frame) then carries about
  // 10 MB of garbage for most of a minute, and keeps it once hidden, when nothing allocates to
  // trigger a collection. 8 MB keeps start-up free of most collections.
  g_setenv("JSC_largeHeapSize", "8388608", FALSE);
  // The painting threads' own malloc arena keeps about 4 MB of freed buffers; with one arena for
  // the whole process the main thread reuses them. The pages paint little, so nothing contends.
  g_setenv("MALLOC_ARENA_MAX", "1", FALSE);
}

}  // namespace shell::gtk
