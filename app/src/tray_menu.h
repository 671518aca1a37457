#pragma once
#include <memory>

#include "shell/app.h"
#include "shell/tray.h"

namespace app_lib {

// The entries in menu order, with their English texts until the first refresh.
struct TrayMenuEntries {
  std::shared_ptr<shell::MenuItem> drink;
  std::shared_ptr<shell::MenuItem> open;
  std::shared_ptr<shell::MenuItem> pause;
  std::shared_ptr<shell::MenuItem> separator;
  std::shared_ptr<shell::MenuItem> quit;
};

platform::Result<TrayMenuEntries> create_tray_entries(shell::App& app);
platform::Result<std::shared_ptr<shell::Menu>> build_tray_menu(shell::App& app, const TrayMenuEntries& entries);

// Performs the action of the activated entry, by its id.
void on_tray_menu(shell::App& app, const shell::MenuEvent& event);

}  // namespace app_lib
