/*
 * Holds one entry's label behind a mutex and tells the listening menus when it changes. set_text
 * runs the change on the main loop, and text can be read from other threads meanwhile.
 */
#include "tray_menu_item.h"

#include <algorithm>

namespace shell::gtk {

TrayMenuItem::TrayMenuItem(App& app, std::string id, std::string text, bool enabled, bool separator)
    : app_(app), id_(std::move(id)), enabled_(enabled), separator_(separator), text_(std::move(text)) {}

std::string TrayMenuItem::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

platform::Status TrayMenuItem::set_text(const std::string& text) {
  if (separator_) return platform::fail("a menu separator has no text");
  auto apply = [this, &text] {
    {
      std::lock_guard lock(mutex_);
      if (text_ == text) return;  // every refresh relabels; unchanged texts need no news
      text_ = text;
    }
    // The lock is released by now: listeners read the label back through text(), which takes the
    // same non-recursive mutex and would deadlock.
    for (Listener* listener : listeners_) listener->item_changed(*this);
  };
  if (app_.on_loop_thread()) apply();
  else app_.run_on_loop_and_wait(apply);
  return {};
}

void TrayMenuItem::add_listener(Listener* listener) { listeners_.push_back(listener); }

void TrayMenuItem::remove_listener(Listener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

}  // namespace shell::gtk
