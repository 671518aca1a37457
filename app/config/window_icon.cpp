/*
 * Decodes the linked PNG bytes with gdk-pixbuf and copies them into a tightly packed RGBA image.
 * If the loader, the decoding or the format check fails, the result is none.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <memory>

#include "app_context.h"
#include "hydrel_window_icon_png.h"

namespace hydrel_config {

std::optional<shell::Image> load_default_window_icon() {
  std::unique_ptr<GdkPixbufLoader, decltype(&g_object_unref)> loader(gdk_pixbuf_loader_new_with_type("png", nullptr),
                                                                     &g_object_unref);
  if (!loader) return std::nullopt;
  bool read = gdk_pixbuf_loader_write(loader.get(), hydrel_window_icon_png, hydrel_window_icon_png_size, nullptr);
  // Closing completes the decoding, so a truncated file may be reported only here; both results
  // have to be good.
  bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  // The loader owns this pixbuf, so it is not released here; gdk_pixbuf_add_alpha returns a
  // separate one that is.
  GdkPixbuf* decoded = read && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  if (!decoded) return std::nullopt;
  // Every icon becomes straight RGBA: add an opaque alpha where the file has none.
  std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> pixbuf(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0),
                                                               &g_object_unref);
  if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8 || gdk_pixbuf_get_n_channels(pixbuf.get()) != 4)
    return std::nullopt;

  shell::Image image;
  image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf.get()));
  image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf.get()));
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  image.rgba.resize(std::size_t{image.width} * image.height * 4);
  // Copied row by row because the stride may include padding, while the target rows follow each
  // other at exactly width * 4 bytes.
  for (std::uint32_t row = 0; row < image.height; ++row)
    std::memcpy(image.rgba.data() + std::size_t{row} * image.width * 4, pixels + std::size_t(row) * stride,
                std::size_t{image.width} * 4);
  return image;
}

}  // namespace hydrel_config
