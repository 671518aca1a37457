#pragma once
// A GTK toplevel holding one WebKit web view that shows a page of the program's origin.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "loop_queue.h"
#include "shell/config.h"
#include "shell/window.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace shell::gtk {

class GtkApp;

class WebWindow final : public Window, public std::enable_shared_from_this<WebWindow> {
 public:
  // Loop thread. The page shares the web process of `related` when one is given; `automation`
  // marks the view as one a WebDriver session may drive.
  static platform::Result<std::shared_ptr<WebWindow>> create(GtkApp& app, const WindowConfig& config,
                                                             WebKitWebView* related, bool automation);
  ~WebWindow() override;

  const std::string& label() const override { return config_.label; }
  bool has_own_webview() const override { return true; }
  platform::Status show() override;
  platform::Status hide() override;
  platform::Status unminimize() override;
  platform::Status set_focus() override;
  platform::Status set_position(PhysicalPoint outer_top_left) override;
  platform::Status set_always_on_top(bool on_top) override;
  platform::Result<std::optional<Monitor>> current_monitor() override;
  void on_event(std::function<void(const WindowEvent&)> handler) override;

  // ---- loop thread only
  GtkApp& app() const { return app_; }
  WebKitWebView* web_view() const { return view_; }
  GtkWindow* gtk_window() const { return window_; }
  bool alive() const { return window_ != nullptr; }
  platform::Status minimize();
  // As if the user closed it: the close handlers may refuse.
  platform::Status request_close();
  // Moves the window with the pointer from the primary-button press now held on the page.
  platform::Status start_dragging();
  // The page's rectangles (CSS pixels); an empty list gives the whole window back.
  platform::Status set_shape(const nlohmann::json& rects);
  void destroy();

  // ---- called by the window's signal handlers
  void deliver(const WindowEvent& event);
  void record_press(bool pressed, int button, int x_root, int y_root, std::uint32_t time);
  void handle_destroyed();
  // The page's web process ended: loads the page again.
  void reload_after_crash();

 private:
  struct Press {
    int button;
    int x_root, y_root;
    std::uint32_t time;
  };

  WebWindow(GtkApp& app, WindowConfig config);
  platform::Status act(std::function<platform::Status(WebWindow&)> op);
  void connect_signals();
  void forget_widgets();

  GtkApp& app_;
  std::shared_ptr<LoopQueue> loop_;
  const WindowConfig config_;
  GtkWindow* window_ = nullptr;  // our own reference; null once destroyed
  WebKitWebView* view_ = nullptr;
  std::optional<Press> press_;
  std::optional<std::chrono::steady_clock::time_point> last_crash_;
  std::vector<std::function<void(const WindowEvent&)>> handlers_;
};

}  // namespace shell::gtk
