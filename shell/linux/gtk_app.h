#pragma once
// The GTK/WebKit application: the main loop, the windows and their pages, the tray host.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "loop_queue.h"
#include "shell/app.h"
#include "shell/autostart.h"
#include "shell/builder.h"
#include "tray_host.h"

typedef struct _GMainLoop GMainLoop;
typedef struct _GdkPixbuf GdkPixbuf;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace shell::gtk {

class WebWindow;

class GtkApp final : public App {
 public:
  // On the main thread, which becomes the loop thread.
  explicit GtkApp(AppContext context);
  ~GtkApp() override;

  // ---- building
  void set_setup(SetupCallback setup) { setup_ = std::move(setup); }
  void set_dispatcher(CommandDispatcher dispatcher) { dispatcher_ = std::move(dispatcher); }
  void set_autostart(AutostartConfig config) { autostart_ = std::move(config); }
  void set_window_event_handler(WindowEventHandler handler) { window_handler_ = std::move(handler); }
  // GTK, the web context with the program's scheme, WebDriver support, the tray host.
  platform::Status start_toolkit();
  int run();

  // ---- App
  bool on_loop_thread() const override { return loop_->on_loop_thread(); }
  void run_on_loop(std::function<void()> task) override { loop_->post(std::move(task)); }
  void run_on_loop_and_wait(std::function<void()> task) override { loop_->run_and_wait(std::move(task)); }
  const AppContext& context() const override { return context_; }
  platform::Result<std::shared_ptr<Window>> window_build_from_config(const WindowConfig& config) override;
  std::shared_ptr<Window> find_window(std::string_view label) override;
  platform::Result<std::vector<Monitor>> list_monitors() override;
  platform::Result<std::optional<Monitor>> monitor_primary() override;
  platform::Result<std::pair<double, double>> cursor_point() override;
  platform::Status emit_to_all(std::string_view event, const std::string& json_payload) override;
  platform::Status emit_to_window(std::string_view label, std::string_view event,
                                  const std::string& json_payload) override;
  platform::Result<std::shared_ptr<MenuItem>> menu_item_new(const std::string& id, const std::string& text,
                                                            bool enabled) override;
  platform::Result<std::shared_ptr<MenuItem>> menu_separator_new() override;
  platform::Result<std::shared_ptr<Menu>> menu_from_items(std::vector<std::shared_ptr<MenuItem>> items) override;
  platform::Result<std::shared_ptr<TrayIcon>> tray_build(TrayBuilder builder) override;
  std::shared_ptr<TrayIcon> find_tray(std::string_view id) override;
  void app_exit(int code) override;
  platform::Result<std::optional<std::string>> pick_folder_dialog(Window& owner) override;

  // ---- for windows and pages (loop thread)
  const std::shared_ptr<LoopQueue>& loop_queue() const { return loop_; }
  WebKitWebContext* web_context() const { return web_context_; }
  GdkPixbuf* window_icon_pixbuf() const { return icon_; }
  const std::optional<AutostartConfig>& autostart_config() const { return autostart_; }
  // Known only to the bridge script of the program's pages (random per process).
  const std::string& bridge_token() const { return bridge_token_; }
  void dispatch_command(CommandCall call, std::shared_ptr<CommandReply> reply);
  void window_destroyed(WebWindow& window);
  // The view a WebDriver session drives: the first window's.
  WebKitWebView* automation_view();

 private:
  // Runs `body` on the loop thread, waiting for it from elsewhere.
  template <class R>
  R on_loop(std::function<R()> body, R when_ended);
  platform::Status emit(std::optional<std::string_view> label, std::string_view event, const std::string& payload);
  void create_configured_windows();

  AppContext context_;
  std::shared_ptr<LoopQueue> loop_;
  const std::string bridge_token_;
  SetupCallback setup_;
  CommandDispatcher dispatcher_;
  std::optional<AutostartConfig> autostart_;
  WindowEventHandler window_handler_;
  GMainLoop* main_loop_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  GdkPixbuf* icon_ = nullptr;
  bool automation_ = false;
  std::unique_ptr<TrayHost> tray_;
  std::atomic<int> exit_code_{0};
  std::atomic<bool> exit_requested_{false};
  mutable std::mutex windows_mutex_;
  std::vector<std::shared_ptr<WebWindow>> windows_;  // in creation order
};

}  // namespace shell::gtk
