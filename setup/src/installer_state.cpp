/*
 * Holds what commands and window events share: the Session is looked up in the app, while the busy
 * flag and the stage are process-wide atomics.
 */
#include "installer_state.h"

#include "platform/fatal.h"
#include "shell/app.h"

namespace setup {

Session& session(shell::App& app) {
  auto value = app.try_state<Session>();
  if (!value) platform::fatal_stop("state not managed for field `session` on command: Session");
  return *value;
}

std::atomic<bool>& busy_flag() {
  // Set up on the first call; C++ makes that thread-safe.
  static std::atomic<bool> flag{false};
  return flag;
}

std::atomic<std::uint8_t>& progress_stage() {
  static std::atomic<std::uint8_t> stage{0};
  return stage;
}

}  // namespace setup

namespace setup {

void prevent_close_while_busy(shell::App&, shell::Window&, const shell::WindowEvent& event) {
  // The callback may be empty, so it is tested before the call.
  if (event.kind == shell::WindowEventKind::CloseRequested && busy_flag().load() && event.prevent_close)
    event.prevent_close();
}

}  // namespace setup
