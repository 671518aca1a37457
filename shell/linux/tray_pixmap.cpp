/*
 * Checks an image's size against its bytes and packs it as the D-Bus value for tray icons; a
 * malformed image gives the same empty list as none.
 */
#include "tray_pixmap.h"

#include <vector>

namespace shell::gtk {

bool image_well_formed(const Image& image) {
  return image.width > 0 && image.height > 0 &&
         image.rgba.size() == static_cast<std::size_t>(image.width) * image.height * 4;
}

GVariant* pixmap_variant(const std::optional<Image>& image) {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  if (image && image_well_formed(*image)) {
    std::vector<guint8> argb(image->rgba.size());
    for (std::size_t i = 0; i < argb.size(); i += 4) {
      // Alpha moves to the front: R, G, B, A of 10, 20, 30, 255 becomes 255, 10, 20, 30.
      argb[i] = image->rgba[i + 3];
      argb[i + 1] = image->rgba[i];
      argb[i + 2] = image->rgba[i + 1];
      argb[i + 3] = image->rgba[i + 2];
    }
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&pixmaps, "(ii@ay)", static_cast<gint32>(image->width), static_cast<gint32>(image->height),
                          bytes);
  }
  return g_variant_builder_end(&pixmaps);
}

}  // namespace shell::gtk
