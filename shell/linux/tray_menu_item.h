#pragma once
// A tray menu entry. Its text may change from any thread; the change itself, and the news of it
// to the menus that show the entry, happen on the main loop.
#include <mutex>
#include <string>
#include <vector>

#include "shell/app.h"

namespace shell::gtk {

class TrayMenuItem : public MenuItem {
 public:
  // Told on the main loop after the text changed.
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void item_changed(const TrayMenuItem& item) = 0;
  };

  TrayMenuItem(App& app, std::string id, std::string text, bool enabled, bool separator);

  const std::string& id() const override { return id_; }
  std::string text() const override;
  platform::Status set_text(const std::string& text) override;

  bool enabled() const { return enabled_; }
  bool separator() const { return separator_; }

  // Main loop only.
  void add_listener(Listener* listener);
  void remove_listener(Listener* listener);

 private:
  App& app_;
  const std::string id_;
  const bool enabled_;
  const bool separator_;
  mutable std::mutex mutex_;
  std::string text_;
  std::vector<Listener*> listeners_;
};

}  // namespace shell::gtk
