#pragma once
// The web context of the program's pages, with its folders made private before WebKit uses them.
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;

namespace shell::gtk {

// A new web context (the caller owns it), after GTK has started (the program name is set). Site
// data and cache stay where WebKit has always put them for this program, $XDG_DATA_HOME/<name> and
// $XDG_CACHE_HOME/<name>; an ephemeral one keeps nothing there. Every folder of these, of the base
// folders above them and of the media engine's registry that does not exist yet is made private to
// the user first: WebKit would make it as the umask allows (0777 under umask 000). A folder that
// cannot be made is a warning.
WebKitWebContext* new_web_context(const std::string& product_name, bool ephemeral);

}  // namespace shell::gtk
