#include "installer_context.h"

#include "app_context.h"

namespace hydrel_setup_config {
namespace {

shell::WindowConfig main_window() {
  shell::WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = "Hydrel Setup";
  w.width = 760;
  w.height = 600;
  w.create = true;
  w.visible = true;
  w.decorations = false;
  w.transparent = true;
  w.shadow = false;
  w.center = true;
  w.resizable = false;
  w.maximizable = false;
  w.minimizable = true;
  w.closable = true;
  w.focus = true;
  w.focusable = true;
  w.always_on_top = false;
  w.skip_taskbar = false;
  w.background_color = std::nullopt;
  w.drag_drop_enabled = true;
  return w;
}

// Dragging and closing its window, nothing else: no minimising, hiding or event listening.
shell::Capability setup_capability() {
  return {"setup", {"main"}, {"core:window:allow-start-dragging", "core:window:allow-close"}};
}

// The commands travel over the bridge, never over a URL, so connections name nothing.
constexpr const char* kPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self' data:; "
    "connect-src 'none'";

}  // namespace

shell::AppContext build_installer_context(shell::AssetSet assets) {
  shell::AppContext context;
  context.product_name = "Hydrel Setup";
  context.version = "0.1.0";
  context.identifier = "app.hydrel.setup";
  context.description = "";
  context.windows = {main_window()};
  context.capabilities = {setup_capability()};
  context.assets = std::move(assets);
  context.default_window_icon = hydrel_config::load_default_window_icon();
  context.content_security_policy = kPolicy;
  // The temporary uninstaller must not leave a cache folder under its own name behind.
  context.ephemeral_web_data = true;
  return context;
}

}  // namespace hydrel_setup_config
