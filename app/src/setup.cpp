/*
 * Brings the program up in a fixed order: the stored record becomes the shared state, then come
 * the windows, the tray, the reminder thread and a first broadcast. The state has to be managed
 * before the tray step, which stores the pause entry in it. A failed folder lookup, window, menu
 * or tray icon is returned as an error, while a thread that cannot start ends the process.
 */
#include "setup.h"

#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "app_state.h"
#include "background_flag.h"
#include "broadcast.h"
#include "main_window.h"
#include "platform/clock.h"
#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "scheduler.h"
#include "state_file.h"
#include "tray_icon.h"
#include "tray_menu.h"

namespace app_lib {

platform::Status spawn_detached_thread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& error) {
    return platform::fail(error.code().message());
  }
  return {};
}

platform::Status setup_app(shell::App& app) { return setup_app(app, spawn_detached_thread); }

platform::Status setup_app(shell::App& app, const ThreadSpawner& spawn) {
  platform::Result<std::filesystem::path> folder = platform::app_data_dir(app.context().identifier);
  if (!folder) return platform::fail("unknown path");
  std::filesystem::path path = *folder / "hydrel.json";

  Data data = load_state(path);
  platform::remove_stale_temporaries(path);
  // Zero counts as no due time, as in a default record, so the first one lies a full interval
  // ahead: at second 1000 with 45 minutes it is 1000 + 2700 = 3700.
  if (data.nextDue == 0) {
    data.nextDue = platform::local_now().unix_seconds + scheduling_interval_seconds(data.settings.intervalMin);
  }
  app.manage_state(std::make_shared<AppState>(std::move(path), std::move(data), today_key()));

  for (const shell::WindowConfig& config : app.context().windows) {
    if (auto window = app.window_build_from_config(config); !window) return platform::fail(window.error());
  }

  platform::Result<TrayMenuEntries> entries = create_tray_entries(app);
  if (!entries) return platform::fail(entries.error());
  *app_state(app).pauseItem.lock() = entries->pause;
  platform::Result<std::shared_ptr<shell::Menu>> menu = build_tray_menu(app, *entries);
  if (!menu) return platform::fail(menu.error());
  manage_tray_items(app, entries->drink, entries->open, entries->quit);
  if (auto tray = create_tray_icon(app, *menu); !tray) return platform::fail(tray.error());

  if (std::shared_ptr<shell::Window> main = get_main_window(app)) {
    // A weak handle: the window owns its handler.
    main->on_event([weak = std::weak_ptr<shell::Window>(main)](const shell::WindowEvent& event) {
      if (std::shared_ptr<shell::Window> window = weak.lock()) on_main_window_event(*window, event);
    });
    // The handler is attached before this, so it is in place when the window first appears.
    if (!has_background_flag()) (void)main->show();
  }

  // The detached thread keeps a reference to the app, which must therefore outlive it.
  if (platform::Status started = spawn([&app] { reminder_loop(app); }); !started) {
    platform::fatal_stop("failed to spawn thread: " + started.error());
  }

  broadcast_state(app);
  return {};
}

}  // namespace app_lib
