#include "broadcast.h"

#include <memory>
#include <optional>

#include "app_state.h"
#include "tray_icon.h"
#include "translations.h"

namespace app_lib {
namespace {

// An item whose text the dictionary lacks keeps its current text.
void relabel(const nlohmann::json& dictionary, const std::string& language, shell::MenuItem* item, const char* key) {
  if (!item) return;
  if (std::optional<std::string> text = lookup_text(dictionary, language, key)) (void)item->set_text(*text);
}

}  // namespace

std::string tray_tooltip(const Snapshot& snapshot) {
  return "Hydrel \u00b7 " + std::to_string(snapshot.today) + "/" + std::to_string(snapshot.settings.goal);
}

void broadcast_state(shell::App& app) {
  AppState& state = app_state(app);
  const Snapshot snapshot = build_snapshot(state);

  if (std::shared_ptr<shell::TrayIcon> tray = app.find_tray(kTrayId)) (void)tray->set_tooltip(tray_tooltip(snapshot));

  const nlohmann::json& dictionary = load_translations();
  const std::string& language = snapshot.settings.language;
  if (std::shared_ptr<TrayItems> items = app.try_state<TrayItems>()) {
    relabel(dictionary, language, items->drink.get(), "log");
    relabel(dictionary, language, items->open.get(), "open");
    relabel(dictionary, language, items->quit.get(), "quit");
  }

  // Copy the handle only: the relabel may wait for the event loop, which may want this lock.
  std::shared_ptr<shell::MenuItem> pause_item = *state.pauseItem.lock();
  relabel(dictionary, language, pause_item.get(), snapshot.pausedUntil > snapshot.now ? "resume" : "pause");

  if (shell::event_name_valid(kStateEvent)) (void)app.emit_to_all(kStateEvent, snapshot_to_json(snapshot));
}

}  // namespace app_lib
