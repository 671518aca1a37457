/*
 * Assembles the value that describes the program to the shell: identity, window settings,
 * capabilities, page assets and icon. The helpers in the unnamed namespace each fill one part, and
 * build_app_context joins them. Windows and capabilities are tied together by label text alone, so
 * a label renamed in a window must also be renamed in the capability lists and wherever the window
 * is looked up by label.
 */
#include "app_context.h"

namespace hydrel_config {
namespace {

shell::WindowConfig main_window() {
  shell::WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = "Hydrel";
  w.width = 380;
  w.height = 640;
  w.create = false;
  w.visible = false;
  w.decorations = false;
  w.transparent = false;
  w.shadow = true;
  w.center = true;
  w.resizable = false;
  w.maximizable = false;
  w.minimizable = true;
  w.closable = true;
  w.focus = true;
  w.focusable = true;
  w.always_on_top = false;
  w.skip_taskbar = false;
  w.background_color = shell::Rgba{0xF5, 0xF5, 0xF3, 0xFF};
  w.drag_drop_enabled = true;
  return w;
}

shell::WindowConfig reminder_window() {
  shell::WindowConfig w;
  w.label = "reminder";
  // The same page file as the main window; the query string is the difference the page can see.
  w.url = "index.html?view=reminder";
  w.title = "Hydrel reminder";
  w.width = 400;
  w.height = 180;
  w.create = false;
  w.visible = false;
  w.decorations = false;
  w.transparent = true;
  w.shadow = false;
  w.center = false;
  w.resizable = false;
  w.maximizable = true;
  w.minimizable = true;
  w.closable = true;
  // Shown above other windows but without asking for focus, while focusable still allows it to be
  // given.
  w.focus = false;
  w.focusable = true;
  w.always_on_top = true;
  w.skip_taskbar = true;
  w.background_color = std::nullopt;
  w.drag_drop_enabled = true;
  return w;
}

// One capability for both windows: the shell's defaults, hiding, minimising and dragging the
// window, and switching start at log-on.
shell::Capability default_capability() {
  return {
      "default",
      {"main", "reminder"},
      {
          "core:default",
          "core:window:allow-hide",
          "core:window:allow-minimize",
          "core:window:allow-start-dragging",
          "autostart:allow-enable",
          "autostart:allow-disable",
          "autostart:allow-is-enabled",
      },
  };
}

// Only the reminder window cuts itself to its island.
shell::Capability reminder_shape_capability() {
  return {"reminder-shape", {"reminder"}, {"core:window:allow-set-shape"}};
}

}  // namespace

shell::AppContext build_app_context(shell::AssetSet assets) {
  shell::AppContext context;
  context.product_name = "Hydrel";
  context.version = "1.0.0";
  context.identifier = "app.hydrel.desktop";
  context.description = "Hydrel \u2014 A tiny glass at the top of your screen";
  context.windows = {main_window(), reminder_window()};
  context.capabilities = {default_capability(), reminder_shape_capability()};
  // The set arrives by value and is moved on, which avoids another copy.
  context.assets = std::move(assets);
  // The icon may be none; the context is still built.
  context.default_window_icon = load_default_window_icon();
  return context;
}

}  // namespace hydrel_config
