#pragma once
// A window that takes pointer input, and on a screen without a compositor is drawn, only
// inside a set of rectangles its page names (window.setShape).
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.h"

typedef struct _GtkWidget GtkWidget;

namespace shell::gtk {

// In the window's logical pixels.
struct ShapeRect {
  int x, y, width, height;
};

// The page's list of {x, y, width, height} in CSS pixels, scaled by the page's zoom and rounded
// outwards to whole pixels. A list holding only empty rectangles is a shape with no area.
platform::Result<std::vector<ShapeRect>> parse_shape_rects(const nlohmann::json& rects, double zoom);

// An empty list gives the whole window back. The shape is kept on the widget and applied again
// when it is realized or when the screen starts or stops compositing.
void set_window_shape(GtkWidget* window, std::vector<ShapeRect> rects);

}  // namespace shell::gtk
