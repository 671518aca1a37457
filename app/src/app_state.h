#pragma once
// The managed application state. Each member but path sits behind its own lock; no code
// holds two of them at once or holds one while it waits for the event-loop thread.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "guarded.h"
#include "shell/app.h"
#include "shell/tray.h"
#include "state_file.h"

namespace app_lib {

struct AppState {
  static constexpr const char* type_name = "app_lib::AppState";

  AppState(std::filesystem::path p, Data d, std::string day)
      : path(std::move(p)), data(std::move(d)), lastDay(std::move(day)) {}

  const std::filesystem::path path;
  Guarded<Data> data;
  Guarded<std::optional<std::string>> pending;
  Guarded<std::string> lastDay;
  Guarded<std::shared_ptr<shell::MenuItem>> pauseItem;
};

// Handles of the tray items drink, open and quit; complete when registered, never changed.
struct TrayItems {
  std::shared_ptr<shell::MenuItem> drink;
  std::shared_ptr<shell::MenuItem> open;
  std::shared_ptr<shell::MenuItem> quit;
};

std::shared_ptr<AppState> find_app_state(shell::App& app);
// Fatal stop when no AppState is managed.
AppState& app_state(shell::App& app);
void manage_tray_items(shell::App& app, std::shared_ptr<shell::MenuItem> drink,
                       std::shared_ptr<shell::MenuItem> open, std::shared_ptr<shell::MenuItem> quit);

}  // namespace app_lib
