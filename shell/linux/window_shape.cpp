/*
 * Limits a window to the rectangles its page gives. The list is checked and scaled by
 * parse_shape_rects, then stored on the widget by set_window_shape; apply turns the stored list
 * into an input region and, without a compositor, a drawn shape. Realizing the window or a change
 * of compositing runs apply again from the same stored list.
 */
#include "window_shape.h"

#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <X11/extensions/shape.h>

#include <cmath>
#include <optional>
#include <string>

namespace shell::gtk {
namespace {

// A page cannot make the toolkit build an unbounded region.
constexpr std::size_t kMaxRects = 256;
constexpr double kMaxCoordinate = 1 << 15;

constexpr const char* kShapeKey = "hydrel-window-shape";

struct Shape {
  std::vector<ShapeRect> rects;
  gulong composited_handler = 0;
  GdkScreen* screen = nullptr;
};

// The drawn (bounding) shape goes to the X server directly: the toolkit applies its own only
// to shown windows, later, and never one without area.
void apply_drawn_shape(GtkWidget* window, const std::vector<ShapeRect>* rects) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return;
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  if (!rects) {
    // No mask at all removes the bounding shape, so the whole window is drawn again.
    XShapeCombineMask(display, GDK_WINDOW_XID(gdk), ShapeBounding, 0, 0, 0, ShapeSet);
    return;
  }
  // X counts device pixels, while the rectangles are logical: at scale 2 an x of 15 is sent as 30.
  const int scale = gdk_window_get_scale_factor(gdk);
  std::vector<XRectangle> boxes;
  for (const ShapeRect& r : *rects)
    if (r.width > 0 && r.height > 0)
      boxes.push_back({static_cast<short>(r.x * scale), static_cast<short>(r.y * scale),
                       static_cast<unsigned short>(r.width * scale), static_cast<unsigned short>(r.height * scale)});
  XShapeCombineRectangles(display, GDK_WINDOW_XID(gdk), ShapeBounding, 0, 0, boxes.data(), static_cast<int>(boxes.size()),
                          ShapeSet, Unsorted);
}

void apply(GtkWidget* window) {
  auto* shape = static_cast<Shape*>(g_object_get_data(G_OBJECT(window), kShapeKey));
  if (!shape) return;
  // An empty list means no shape. A list of empty rectangles goes on instead: each is skipped
  // below, the region stays empty and the window takes no pointer input.
  if (shape->rects.empty()) {
    gtk_widget_input_shape_combine_region(window, nullptr);
    apply_drawn_shape(window, nullptr);
    return;
  }
  cairo_region_t* region = cairo_region_create();
  for (const ShapeRect& r : shape->rects) {
    if (r.width <= 0 || r.height <= 0) continue;
    cairo_rectangle_int_t box{r.x, r.y, r.width, r.height};
    cairo_region_union_rectangle(region, &box);
  }
  gtk_widget_input_shape_combine_region(window, region);
  cairo_region_destroy(region);
  // With a compositor the transparent margin is invisible already; without one it would be
  // painted black, so the window itself is cut to the shape.
  apply_drawn_shape(window, gdk_screen_is_composited(gtk_widget_get_screen(window)) ? nullptr : &shape->rects);
}

void on_composited_changed(GdkScreen*, gpointer window) { apply(GTK_WIDGET(window)); }

void forget_shape(gpointer data) {
  auto* shape = static_cast<Shape*>(data);
  // The screen outlives the window, so its signal would otherwise reach a widget that is gone.
  if (shape->composited_handler) g_signal_handler_disconnect(shape->screen, shape->composited_handler);
  delete shape;
}

// Gives nullopt for a missing key, a value that is no number, and one that is not finite or beyond
// the limit; nothing is clamped. Negative values pass, so the caller checks the sizes itself.
std::optional<double> number(const nlohmann::json& rect, const char* key) {
  auto it = rect.find(key);
  if (it == rect.end() || !it->is_number()) return std::nullopt;
  double value = it->get<double>();
  if (!std::isfinite(value) || std::abs(value) > kMaxCoordinate) return std::nullopt;
  return value;
}

}  // namespace

platform::Result<std::vector<ShapeRect>> parse_shape_rects(const nlohmann::json& rects, double zoom) {
  if (!rects.is_array()) return platform::fail("setShape needs a list of rectangles");
  if (rects.size() > kMaxRects) return platform::fail("setShape takes at most " + std::to_string(kMaxRects) + " rectangles");
  if (!std::isfinite(zoom) || zoom <= 0) zoom = 1;
  std::vector<ShapeRect> out;
  out.reserve(rects.size());
  for (const auto& rect : rects) {
    if (!rect.is_object()) return platform::fail("setShape needs {x, y, width, height} rectangles");
    auto x = number(rect, "x"), y = number(rect, "y"), w = number(rect, "width"), h = number(rect, "height");
    if (!x || !y || !w || !h || *w < 0 || *h < 0)
      return platform::fail("setShape needs {x, y, width, height} rectangles");
    // Outwards, so a rounded-off edge never loses a click on the island.
    const int left = static_cast<int>(std::floor(*x * zoom)), top = static_cast<int>(std::floor(*y * zoom));
    // The far edge is rounded, not the size: x = 10.4 and width = 20.2 at zoom 1.5 run from 15.6
    // to 45.9, giving left 15, right 46 and width 31.
    const int right = static_cast<int>(std::ceil((*x + *w) * zoom)), bottom = static_cast<int>(std::ceil((*y + *h) * zoom));
    // A rectangle without area is zeroed, since rounding outwards could make it a pixel wide.
    out.push_back(*w > 0 && *h > 0 ? ShapeRect{left, top, right - left, bottom - top} : ShapeRect{0, 0, 0, 0});
  }
  return out;
}

void set_window_shape(GtkWidget* window, std::vector<ShapeRect> rects) {
  auto* shape = static_cast<Shape*>(g_object_get_data(G_OBJECT(window), kShapeKey));
  if (!shape) {
    shape = new Shape;
    shape->screen = gtk_widget_get_screen(window);
    shape->composited_handler =
        g_signal_connect(shape->screen, "composited-changed", G_CALLBACK(on_composited_changed), window);
    // The widget owns the Shape from here on and calls forget_shape when it lets go of it.
    g_object_set_data_full(G_OBJECT(window), kShapeKey, shape, forget_shape);
    // Before realizing there is no GdkWindow to cut, so the shape is applied once there is one.
    // Connected only with the first shape, so later calls add no second handler.
    g_signal_connect_after(window, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer) { apply(w); }), nullptr);
  }
  shape->rects = std::move(rects);
  apply(window);
}

}  // namespace shell::gtk
