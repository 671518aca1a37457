#pragma once
#include <functional>

#include "platform/result.h"
#include "shell/app.h"

namespace app_lib {

// Starts a thread that runs the body for the life of the process; an error is the system's
// description of why it could not.
using ThreadSpawner = std::function<platform::Status(std::function<void()> body)>;

// A detached thread with the default stack.
platform::Status spawn_detached_thread(std::function<void()> body);

// The setup callback: state, windows, tray, reminder thread and the first refresh.
platform::Status setup_app(shell::App& app);
// The same with the reminder thread started through `spawn`.
platform::Status setup_app(shell::App& app, const ThreadSpawner& spawn);

}  // namespace app_lib
