#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/result.h"

namespace shell {

struct PhysicalPoint {
  std::int32_t x = 0, y = 0;
};

struct Rect {
  std::int32_t left = 0, top = 0;
  std::uint32_t width = 0, height = 0;
};

// In physical pixels.
struct Monitor {
  std::string name;
  Rect full;
  Rect work_area;
  double scale_factor = 1.0;
};

enum class WindowEventKind { CloseRequested, Moved, Resized, Focused, ScaleFactorChanged, ThemeChanged, FileDrop, Destroyed };

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::CloseRequested;
  // For CloseRequested: call to refuse the close.
  std::function<void()> prevent_close;
};

// A window with its web view. Every operation may be called from any thread: away from the
// event-loop thread it is handed to that thread without waiting (show, hide, move, ...), while
// queries wait for their answer. Errors are texts; a destroyed window makes them do nothing.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  // False when the window's web view is not its own (never for windows built from config).
  virtual bool has_own_webview() const = 0;

  virtual platform::Status show() = 0;
  virtual platform::Status hide() = 0;
  virtual platform::Status unminimize() = 0;
  virtual platform::Status set_focus() = 0;
  virtual platform::Status set_position(PhysicalPoint outer_top_left) = 0;
  virtual platform::Status set_always_on_top(bool on_top) = 0;
  virtual platform::Result<std::optional<Monitor>> current_monitor() = 0;

  // Registers a handler for this window's events, called on the event-loop thread.
  virtual void on_event(std::function<void(const WindowEvent&)> handler) = 0;
};

}  // namespace shell
