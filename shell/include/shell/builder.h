#pragma once
// Building and running the desktop shell (implemented by the platform's backend).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app.h"

namespace shell {

class Builder {
 public:
  virtual ~Builder() = default;
  // Facilities initialise in the order of registration when the shell is built.
  virtual void single_instance(SecondInstanceCallback callback) = 0;
  virtual void autostart(std::vector<std::string> launcher_args) = 0;
  virtual void setup(SetupCallback callback) = 0;
  virtual void command_dispatcher(CommandDispatcher dispatcher) = 0;
  // Attached to every window the shell creates; runs on the event-loop thread.
  virtual void window_event_handler(WindowEventHandler handler) = 0;
  // Builds the shell; a second start of a single-instance program hands over and exits here.
  virtual platform::Result<std::unique_ptr<App>> build(AppContext context) = 0;
};

std::unique_ptr<Builder> make_builder();

// Builds the generated configuration on a thread of its own with an 8 MiB stack and waits for
// it; a thread that cannot be made is a fatal stop.
AppContext build_context_on_config_thread(const std::function<AppContext()>& build);

// Runs the event loop of a built shell on the calling (main) thread; on its first event the
// windows configured with `create` are created, then the setup callback runs once. Returns the
// exit code of the exit request that ended the loop, or 0 when the last window was destroyed.
int app_run(App& app);

}  // namespace shell
