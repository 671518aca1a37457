#include "web_data_folders.h"

#include <glib.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>

#include "gobject_ptr.h"
#include "platform/files.h"

namespace shell::gtk {
namespace {

namespace fs = std::filesystem;

// The name WebKit gives the program's own folders when it is given none.
std::string program_folder_name() {
  const char* name = g_get_prgname();
  return name != nullptr && *name != '\0' ? name : "webkitgtk";
}

void make_private(const std::string& product_name, const fs::path& folder) {
  if (auto made = platform::make_private_folder_tree(folder); !made)
    std::fprintf(stderr, "%s: cannot make the web views' folder %s: %s\n", product_name.c_str(), folder.c_str(),
                 made.error().c_str());
}

}  // namespace

WebKitWebContext* new_web_context(const std::string& product_name, bool ephemeral) {
  // The same folders GLib names for WebKit, read from the same environment.
  const fs::path data_home = g_get_user_data_dir();
  const fs::path cache_home = g_get_user_cache_dir();
  if (ephemeral) {
    // Nothing of the pages is kept, but the GL library still makes the cache base (for its shader
    // cache), and an install makes the data base.
    make_private(product_name, data_home);
    make_private(product_name, cache_home);
    return webkit_web_context_new_ephemeral();
  }
  const std::string name = program_folder_name();
  const fs::path data = data_home / name;
  const fs::path cache = cache_home / name;
  make_private(product_name, data);
  make_private(product_name, cache);
  // A page that plays sound starts the media engine, which keeps its plugin registry in the cache
  // base unless told otherwise.
  if (g_getenv("GST_REGISTRY_1_0") == nullptr && g_getenv("GST_REGISTRY") == nullptr)
    make_private(product_name, cache_home / "gstreamer-1.0");
  // Named base folders would move the HSTS store into the cache; it stays with the data, as before.
  GObjectPtr<WebKitWebsiteDataManager> manager(
      webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(),
                                      "hsts-cache-directory", data.c_str(), nullptr));
  return webkit_web_context_new_with_website_data_manager(manager.get());
}

}  // namespace shell::gtk
