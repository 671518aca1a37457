/*
 * Creates the tray menu and carries out its entries. The entries are made first and kept
 * separately, so that setup can store them before build_tray_menu puts them in order. An activated
 * entry comes back to on_tray_menu as its id, so the ids there must match those given at creation.
 */
#include "tray_menu.h"

#include "app_state.h"
#include "commands.h"
#include "main_window.h"
#include "reminder_window.h"
#include "snapshot.h"

namespace app_lib {

platform::Result<TrayMenuEntries> create_tray_entries(shell::App& app) {
  TrayMenuEntries entries;
  struct Plain {
    // A reference to the member of entries, so storing through it fills the result directly.
    std::shared_ptr<shell::MenuItem>& slot;
    const char* id;
    const char* text;
  };
  const Plain plain[] = {{entries.drink, "drink", "Log a glass"},
                         {entries.open, "open", "Open Hydrel"},
                         {entries.pause, "pause", "Pause for 1 hour"}};
  for (const Plain& item : plain) {
    auto made = app.menu_item_new(item.id, item.text, true);
    if (!made) return platform::fail(made.error());
    item.slot = *made;
  }
  auto separator = app.menu_separator_new();
  if (!separator) return platform::fail(separator.error());
  entries.separator = *separator;
  auto quit = app.menu_item_new("quit", "Quit Hydrel", true);
  if (!quit) return platform::fail(quit.error());
  entries.quit = *quit;
  return entries;
}

platform::Result<std::shared_ptr<shell::Menu>> build_tray_menu(shell::App& app, const TrayMenuEntries& entries) {
  return app.menu_from_items({entries.drink, entries.open, entries.pause, entries.separator, entries.quit});
}

void on_tray_menu(shell::App& app, const shell::MenuEvent& event) {
  if (event.id == "open") {
    show_main_window(app);
  } else if (event.id == "quit") {
    app.app_exit(0);
  } else if (event.id == "drink") {
    log_glass(app);
    show_reminder(app, kKindLogged);
  } else if (event.id == "pause") {
    // The entry works as a switch: with pausedUntil 5000 and now 4000 it passes 0, and once that
    // time is reached it passes 60. The snapshot's lock is released before pause_for runs.
    const Snapshot snapshot = build_snapshot(app_state(app));
    pause_for(app, snapshot.pausedUntil > snapshot.now ? 0 : 60);
  }
}

}  // namespace app_lib
