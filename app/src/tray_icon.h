#pragma once
#include <memory>

#include "shell/app.h"
#include "shell/tray.h"

namespace app_lib {

inline constexpr const char* kTrayId = "hydrel";

// A tray icon description with the id "hydrel".
shell::TrayBuilder tray_builder_id();
// Its tooltip before the first refresh, "Hydrel".
void tray_builder_tooltip(shell::TrayBuilder& builder);

// Builds the tray icon with the default window icon, the menu and the handlers. Without a
// default window icon the setup cannot complete: a fatal stop.
platform::Result<std::shared_ptr<shell::TrayIcon>> create_tray_icon(shell::App& app, std::shared_ptr<shell::Menu> menu);

// Shows the main window on the release of the left button.
void on_tray_click(shell::App& app, const shell::TrayIconEvent& event);

}  // namespace app_lib
