#pragma once
// Tray icons as StatusNotifierItem hosts read them.
#include <optional>

#include <glib.h>

#include "shell/image.h"

namespace shell::gtk {

// True when the pixel bytes fill exactly width x height.
bool image_well_formed(const Image& image);

// a(iiay): the image as ARGB32 in network byte order (bytes A, R, G, B for each pixel, not
// premultiplied); an empty list without an image.
GVariant* pixmap_variant(const std::optional<Image>& image);

}  // namespace shell::gtk
