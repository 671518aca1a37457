#include "run_app.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app_context.h"
#include "commands.h"
#include "platform/fatal.h"
#include "platform/thread.h"
#include "second_instance.h"
#include "setup.h"
#include "shell/builder.h"

namespace app_lib {
namespace {

constexpr std::size_t kConfigStack = 8 * 1024 * 1024;

shell::AppContext build_context_on_its_own_thread() {
  std::optional<shell::AppContext> context;
  auto thread = platform::thread_spawn_with_stack("generate-config", kConfigStack, [&] {
    context = hydrel_config::build_app_context(hydrel_config::hydrel_page_assets());
  });
  if (!thread) platform::fatal_stop("unable to create thread with 8MiB stack: " + thread.error());
  platform::thread_join(*thread);
  return std::move(*context);
}

}  // namespace

void run_app() {
  auto builder = shell::make_builder();
  builder->single_instance(on_second_instance);
  builder->autostart({"--background"});
  builder->setup([](shell::App& app) { return setup_app(app); });
  builder->command_dispatcher(dispatch_command);

  shell::AppContext context = build_context_on_its_own_thread();
  auto app = builder->build(std::move(context));
  if (!app) platform::fatal_stop("error while running Hydrel: " + app.error());

  int code = shell::app_run(**app);
  // Other threads (the reminder thread) still run: end without static destructors.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace app_lib
