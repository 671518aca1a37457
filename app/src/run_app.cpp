/*
 * Sets up the shell, runs its event loop and ends the process with the loop's code. The callbacks
 * and autostart arguments are registered on the builder before build consumes it together with the
 * finished context.
 */
#include "run_app.h"

#include <cstdio>
#include <cstdlib>

#include "app_context.h"
#include "commands.h"
#include "platform/fatal.h"
#include "second_instance.h"
#include "setup.h"
#include "shell/builder.h"

namespace app_lib {

void run_app() {
  auto builder = shell::make_builder();
  builder->single_instance(on_second_instance);
  builder->autostart({"--background"});
  builder->setup([](shell::App& app) { return setup_app(app); });
  builder->command_dispatcher(dispatch_command);

  shell::AppContext context = shell::build_context_on_config_thread(
      [] { return hydrel_config::build_app_context(hydrel_config::hydrel_page_assets()); });
  auto app = builder->build(std::move(context));
  // The code below dereferences app, so fatal_stop must not return.
  if (!app) platform::fatal_stop("error while running Hydrel: " + app.error());

  int code = shell::app_run(**app);
  // Other threads (the reminder thread) still run: end without static destructors.
  std::fflush(nullptr);
  // _Exit need not flush open streams, so the flush comes first.
  std::_Exit(code);
}

}  // namespace app_lib
