#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/result.h"
#include "shell/image.h"

namespace shell {

class App;

// A menu entry. Operations may be called from any thread; away from the event-loop thread they
// run there and the caller waits.
class MenuItem {
 public:
  virtual ~MenuItem() = default;
  virtual const std::string& id() const = 0;  // empty for a separator
  virtual std::string text() const = 0;
  virtual platform::Status set_text(const std::string& text) = 0;
};

struct Menu {
  std::vector<std::shared_ptr<MenuItem>> items;
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Down, Up };
enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };

struct TrayIconEvent {
  TrayEventKind kind = TrayEventKind::Click;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Up;
  double x = 0, y = 0;  // pointer position
};

struct MenuEvent {
  std::string id;
};

// The description of a tray icon, built step by step and then handed to App::tray_build.
struct TrayBuilder {
  std::string id;
  std::optional<Image> icon;
  std::string tooltip;
  std::shared_ptr<Menu> menu;
  bool menu_on_left_click = true;
  std::function<void(App&, const MenuEvent&)> on_menu;
  std::function<void(App&, const TrayIconEvent&)> on_icon;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual const std::string& id() const = 0;
  // From another thread it runs on the event-loop thread and the caller waits.
  virtual platform::Status set_tooltip(const std::string& text) = 0;
};

}  // namespace shell
