/*
 * Shows the tray icon through GtkStatusIcon and turns its mouse signals into TrayIconEvents. Press
 * and release both arrive in on_button, which reports the event to the handler first and then, for
 * a right press or a left one if so configured, opens the menu at the pointer.
 */
#include "tray_status_icon.h"

#include "tray_pixmap.h"

// GtkStatusIcon is deprecated, yet it is what XEmbed system trays understand.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace shell::gtk {
namespace {

GtkStatusIcon* new_status_icon(const std::optional<Image>& icon) {
  if (!icon || !image_well_formed(*icon)) return gtk_status_icon_new_from_icon_name("application-x-executable");
  GBytes* bytes = g_bytes_new(icon->rgba.data(), icon->rgba.size());
  // Rows are packed without padding, so the stride is width times 4: 128 bytes at 32 pixels wide.
  // The pixbuf keeps its own reference to the bytes, so the local one can go.
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
                                                         static_cast<int>(icon->height), static_cast<int>(icon->width * 4)));
  g_bytes_unref(bytes);
  return gtk_status_icon_new_from_pixbuf(pixbuf.get());
}

MouseButton button_of(guint button) {
  if (button == GDK_BUTTON_SECONDARY) return MouseButton::Right;
  if (button == GDK_BUTTON_MIDDLE) return MouseButton::Middle;
  // Any further button counts as left too.
  return MouseButton::Left;
}

}  // namespace

TrayStatusIcon::TrayStatusIcon(const std::optional<Image>& icon, const std::string& title, const std::string& tooltip,
                               bool menu_on_left_click, std::function<void(const TrayIconEvent&)> on_icon,
                               TrayGtkMenu& menu)
    : menu_on_left_click_(menu_on_left_click), on_icon_(std::move(on_icon)), menu_(menu), icon_(new_status_icon(icon)) {
  gtk_status_icon_set_title(icon_.get(), title.c_str());
  gtk_status_icon_set_tooltip_text(icon_.get(), tooltip.c_str());
  g_signal_connect(icon_.get(), "button-press-event", G_CALLBACK(&TrayStatusIcon::on_button), this);
  g_signal_connect(icon_.get(), "button-release-event", G_CALLBACK(&TrayStatusIcon::on_button), this);
}

TrayStatusIcon::~TrayStatusIcon() {
  // The handlers carry a raw pointer to this object, so they are cut before it goes, in case GTK
  // still holds the icon.
  g_signal_handlers_disconnect_by_data(icon_.get(), this);
  gtk_status_icon_set_visible(icon_.get(), FALSE);
}

void TrayStatusIcon::set_visible(bool visible) { gtk_status_icon_set_visible(icon_.get(), visible); }

void TrayStatusIcon::set_tooltip(const std::string& text) { gtk_status_icon_set_tooltip_text(icon_.get(), text.c_str()); }

gboolean TrayStatusIcon::on_button(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
  auto* me = static_cast<TrayStatusIcon*>(self);
  TrayIconEvent tray_event{.button = button_of(event->button), .x = event->x_root, .y = event->y_root};
  switch (event->type) {
    case GDK_BUTTON_PRESS: tray_event.kind = TrayEventKind::Click; tray_event.state = ButtonState::Down; break;
    // GDK sends this in addition to the two plain presses, so a double click yields Click Down
    // twice and then DoubleClick.
    case GDK_2BUTTON_PRESS: tray_event.kind = TrayEventKind::DoubleClick; tray_event.state = ButtonState::Down; break;
    case GDK_BUTTON_RELEASE: tray_event.kind = TrayEventKind::Click; tray_event.state = ButtonState::Up; break;
    default: return FALSE;
  }
  if (me->on_icon_) me->on_icon_(tray_event);
  const bool opens_menu = tray_event.button == MouseButton::Right ||
                          (tray_event.button == MouseButton::Left && me->menu_on_left_click_);
  // Testing for the plain press keeps the double-click event and the release from opening the menu
  // again.
  if (event->type == GDK_BUTTON_PRESS && opens_menu) me->menu_.popup(reinterpret_cast<GdkEvent*>(event));
  return TRUE;
}

}  // namespace shell::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
