#pragma once
#include <string>

#include "shell/app.h"
#include "snapshot.h"

namespace app_lib {

inline constexpr const char* kStateEvent = "hydrel://state";

// "Hydrel · <today>/<goal>".
std::string tray_tooltip(const Snapshot& snapshot);

// Refreshes the tray tooltip, the menu texts in the user's language and every page through
// "hydrel://state". Holds no AppState lock while the tray calls wait for the event loop;
// every failure is ignored.
void broadcast_state(shell::App& app);

}  // namespace app_lib
