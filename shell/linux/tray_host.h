#pragma once
// Seam between the GTK application and the tray backend (StatusNotifierItem over D-Bus with a
// dbusmenu menu, or an XEmbed status icon when no watcher runs). Called on the main thread.
#include <memory>

#include "shell/app.h"

namespace shell::gtk {

class TrayHost {
 public:
  virtual ~TrayHost() = default;
  virtual platform::Result<std::shared_ptr<MenuItem>> menu_item_new(const std::string& id, const std::string& text,
                                                                    bool enabled) = 0;
  virtual platform::Result<std::shared_ptr<MenuItem>> menu_separator_new() = 0;
  virtual platform::Result<std::shared_ptr<Menu>> menu_from_items(std::vector<std::shared_ptr<MenuItem>> items) = 0;
  // Handlers in the builder are called on the main thread with `app`.
  virtual platform::Result<std::shared_ptr<TrayIcon>> tray_build(TrayBuilder builder) = 0;
  virtual std::shared_ptr<TrayIcon> find_tray(std::string_view id) = 0;
  // Sends what the icons' bus connections still hold (a menu click's reply, say) before the
  // process ends.
  virtual void flush() = 0;
};

// `app` outlives the host; item and icon changes from other threads go through
// app.run_on_loop_and_wait.
std::unique_ptr<TrayHost> make_tray_host(App& app);

}  // namespace shell::gtk
