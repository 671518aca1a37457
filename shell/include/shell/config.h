#pragma once
// What the shell is built from: identity, windows, capabilities, packaged assets, icon.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/image.h"

namespace shell {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct WindowConfig {
  std::string label;
  std::string url;  // a path of the program's own origin, e.g. "index.html?view=reminder"
  std::string title;
  double width = 800;  // logical pixels of the content area
  double height = 600;
  bool create = true;  // created by the shell at start
  bool visible = true;
  bool decorations = true;
  bool transparent = false;
  bool shadow = true;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focus = true;      // takes the keyboard focus when created
  bool focusable = true;  // can take the keyboard focus
  bool always_on_top = false;
  bool skip_taskbar = false;
  std::optional<Rgba> background_color;
  bool drag_drop_enabled = true;
};

// One set of permissions for the windows it names, for pages the program serves itself.
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  std::vector<std::string> permissions;  // e.g. "core:default", "core:window:allow-hide", "autostart:allow-enable"
};

struct Asset {
  std::string path;  // request path, beginning with "/"
  std::string mime_type;
  std::span<const std::uint8_t> brotli;  // compressed bytes linked into the program
};

struct AssetSet {
  std::span<const Asset> assets;
  std::vector<std::string> script_hashes;  // "'sha256-...'" for each script file
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string description;
  std::vector<WindowConfig> windows;
  std::vector<Capability> capabilities;
  AssetSet assets;
  std::optional<Image> default_window_icon;
  // Sent with every page response when not empty; the asset set's script digests are added to
  // its script sources.
  std::string content_security_policy;
  // The web view keeps nothing on disk (no cache, no site data): for a program that leaves no
  // trace once it has run.
  bool ephemeral_web_data = false;
};

}  // namespace shell
