/*
 * Queries GDK for monitors and the pointer and converts its logical coordinates to physical pixels
 * by multiplying with a monitor's whole-number scale factor. Each query first fetches the default
 * display and fails with an error if there is none.
 */
#include "monitors.h"

#include <gdk/gdk.h>

#include <cmath>

namespace shell::gtk {
namespace {

// At scale 2 a 1920 × 1080 area at x = 1920 becomes 3840 × 2160 at x = 3840. Sizes are clamped at
// zero before the unsigned cast, while positions may be negative.
Rect physical(const GdkRectangle& logical, int scale) {
  return {logical.x * scale, logical.y * scale, static_cast<std::uint32_t>(std::max(0, logical.width * scale)),
          static_cast<std::uint32_t>(std::max(0, logical.height * scale))};
}

platform::Result<GdkDisplay*> display() {
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return platform::fail("no display");
  return d;
}

}  // namespace

Monitor describe_monitor(GdkMonitor* monitor) {
  int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  GdkRectangle geometry{}, workarea{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &workarea);
  const char* model = gdk_monitor_get_model(monitor);
  return {model ? model : "", physical(geometry, scale), physical(workarea, scale), static_cast<double>(scale)};
}

platform::Result<std::vector<Monitor>> all_monitors() {
  auto d = display();
  if (!d) return std::unexpected(d.error());
  std::vector<Monitor> out;
  int n = gdk_display_get_n_monitors(*d);
  for (int i = 0; i < n; ++i)
    if (GdkMonitor* m = gdk_display_get_monitor(*d, i)) out.push_back(describe_monitor(m));
  return out;
}

platform::Result<std::optional<Monitor>> primary_monitor() {
  auto d = display();
  if (!d) return std::unexpected(d.error());
  GdkMonitor* m = gdk_display_get_primary_monitor(*d);
  // Having no primary monitor is a valid state, so it is an empty success and not an error.
  if (!m) return std::optional<Monitor>();
  return std::optional<Monitor>(describe_monitor(m));
}

platform::Result<std::pair<double, double>> pointer_position() {
  auto d = display();
  if (!d) return std::unexpected(d.error());
  GdkSeat* seat = gdk_display_get_default_seat(*d);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return platform::fail("no pointer device");
  double x = 0, y = 0;
  gdk_device_get_position_double(pointer, nullptr, &x, &y);
  // floor matters left of or above the origin: -0.5 must become -1, while a plain cast would give
  // 0 and could pick the neighbouring monitor.
  GdkMonitor* m = gdk_display_get_monitor_at_point(*d, static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
  double scale = m ? std::max(1, gdk_monitor_get_scale_factor(m)) : 1;
  return std::pair{x * scale, y * scale};
}

}  // namespace shell::gtk
