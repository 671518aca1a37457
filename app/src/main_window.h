#pragma once
#include <memory>

#include "shell/app.h"
#include "shell/window.h"

namespace app_lib {

inline constexpr const char* kMainWindowLabel = "main";

// The window "main", or none when it is missing or its web view is not its own.
std::shared_ptr<shell::Window> get_main_window(shell::App& app);
// Unminimise, show and focus "main"; each step's error is ignored and the next still runs.
void show_main_window(shell::App& app);
// A close request only hides the window.
void on_main_window_event(shell::Window& window, const shell::WindowEvent& event);

}  // namespace app_lib
