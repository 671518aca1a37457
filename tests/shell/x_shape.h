#pragma once
// What the X server holds as a window's shape (kept apart: Xlib's macros clash with C++ names).
#include <array>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace shell_test {

enum class ShapeKind { Input, Bounding };
using ShapeRects = std::vector<std::array<int, 4>>;  // x, y, width, height

ShapeRects x_shape(GtkWindow* window, ShapeKind kind);

}  // namespace shell_test
