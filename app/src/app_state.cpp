#include "app_state.h"

#include <string>

#include "platform/fatal.h"

namespace app_lib {

std::shared_ptr<AppState> find_app_state(shell::App& app) { return app.try_state<AppState>(); }

AppState& app_state(shell::App& app) {
  // The table keeps the value for the life of the process, so the reference stays valid.
  std::shared_ptr<AppState> state = find_app_state(app);
  if (!state) platform::fatal_stop(std::string("state() called before manage() for ") + AppState::type_name);
  return *state;
}

void manage_tray_items(shell::App& app, std::shared_ptr<shell::MenuItem> drink, std::shared_ptr<shell::MenuItem> open,
                       std::shared_ptr<shell::MenuItem> quit) {
  app.manage_state(std::make_shared<TrayItems>(TrayItems{std::move(drink), std::move(open), std::move(quit)}));
}

}  // namespace app_lib
