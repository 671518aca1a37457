/*
 * Runs build on a thread with an 8 MiB stack and joins it before moving the result out, because
 * the thread fills this function's local optional by reference.
 */
#include <optional>

#include "platform/fatal.h"
#include "platform/thread.h"
#include "shell/builder.h"

namespace shell {

AppContext build_context_on_config_thread(const std::function<AppContext()>& build) {
  constexpr std::size_t kStack = 8 * 1024 * 1024;
  std::optional<AppContext> context;
  auto thread = platform::thread_spawn_with_stack("generate-config", kStack, [&] { context = build(); });
  if (!thread) platform::fatal_stop("unable to create thread with 8MiB stack: " + thread.error());
  platform::thread_join(*thread);
  return std::move(*context);
}

}  // namespace shell
