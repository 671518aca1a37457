/*
 * Places the reminder window and tells its page which kind to show. show_reminder records the
 * kind, chooses a monitor, works out the position in physical pixels, then shows the window and
 * emits the event. The state locks are taken one after the other and are free again before the
 * window calls begin.
 */
#include "reminder_window.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "app_state.h"

namespace app_lib {
namespace {

constexpr double kReminderLogicalWidth = 400;

// Two's-complement arithmetic on 32 bits, without undefined overflow.
std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t wrapping_sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// The edges are computed in 64 bits so that left plus width cannot wrap. Right and bottom are
// exclusive: with left 0 and width 1920, x 1919 is inside and 1920 belongs to a neighbour.
bool contains(const shell::Rect& rect, std::int32_t x, std::int32_t y) {
  const std::int64_t left = rect.left, top = rect.top;
  return left <= x && x < left + rect.width && top <= y && y < top + rect.height;
}

std::optional<shell::Monitor> monitor_under_cursor(shell::App& app) {
  platform::Result<std::pair<double, double>> point = app.cursor_point();
  if (!point) return std::nullopt;
  const std::int32_t x = saturating_pixel(point->first);
  const std::int32_t y = saturating_pixel(point->second);
  platform::Result<std::vector<shell::Monitor>> monitors = app.list_monitors();
  if (!monitors) return std::nullopt;
  for (const shell::Monitor& monitor : *monitors) {
    if (contains(monitor.full, x, y)) return monitor;
  }
  return std::nullopt;
}

// Tries the monitor under the cursor if asked, then the primary one, then the window's current
// one. The double tests are needed because a query can succeed and still hold no monitor. With
// none found, the window keeps its position.
std::optional<shell::Monitor> choose_monitor(shell::App& app, shell::Window& window, bool cursor_mode) {
  if (cursor_mode) {
    if (auto monitor = monitor_under_cursor(app)) return monitor;
  }
  if (auto primary = app.monitor_primary(); primary && *primary) return **primary;
  if (auto current = window.current_monitor(); current && *current) return **current;
  return std::nullopt;
}

}  // namespace

std::int32_t saturating_pixel(double value) {
  // The limits are tested before the cast because converting an out-of-range double or a NaN to an
  // integer is undefined. So 1e12 gives 2147483647 and -2.7 gives -2.
  if (std::isnan(value)) return 0;
  if (value <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (value >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

shell::PhysicalPoint reminder_position(const shell::Monitor& monitor) {
  const shell::Rect& area = monitor.work_area;
  const std::int32_t width = saturating_pixel(kReminderLogicalWidth * monitor.scale_factor);
  // With left 1920, width 2560 and scale 1.5, the window is 600 wide, the difference 1960 and x
  // 1920 + 980 = 2900. An area narrower than the window gives a negative half, so the window
  // overhangs on both sides.
  const std::int32_t difference = wrapping_sub(static_cast<std::int32_t>(area.width), width);
  return {wrapping_add(area.left, difference / 2), area.top};
}

void show_reminder(shell::App& app, std::string_view kind) {
  AppState& state = app_state(app);
  bool cursor_mode = false;
  {
    auto data = state.data.lock();
    cursor_mode = data->settings.monitorMode == "cursor";
  }
  // Stored before the window is looked up: a page that loads later asks for it.
  *state.pending.lock() = std::string(kind);

  std::shared_ptr<shell::Window> window = app.find_window(kReminderWindowLabel);
  if (!window) return;

  if (std::optional<shell::Monitor> monitor = choose_monitor(app, *window, cursor_mode)) {
    (void)window->set_position(reminder_position(*monitor));
  }
  (void)window->set_always_on_top(true);
  (void)window->show();

  const std::string event = "hydrel://" + std::string(kind);
  if (shell::event_name_valid(event)) (void)app.emit_to_window(kReminderWindowLabel, event, "null");
}

}  // namespace app_lib
