/*
 * Reads a window's shape back from the X server, so tests compare what the server holds rather
 * than what GTK was asked for.
 */
#include "x_shape.h"

#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace shell_test {

ShapeRects x_shape(GtkWindow* window, ShapeKind kind) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  int count = 0, ordering = 0;
  // The window must be realized, or there is no XID to query. An empty shape yields count 0 and an
  // empty result.
  XRectangle* rects = XShapeGetRectangles(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk),
                                          kind == ShapeKind::Input ? ShapeInput : ShapeBounding, &count, &ordering);
  ShapeRects out;
  for (int i = 0; i < count; ++i) out.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
  if (rects) XFree(rects);
  return out;
}

}  // namespace shell_test
