#pragma once
// An in-memory stand-in for the shell: records every call, answers queries with what the test
// set, and optionally runs an event-loop thread on which work is marshalled like the real
// backend does it (queries and tray changes wait, window operations and events are posted).
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shell/app.h"

namespace fakes {

class FakeApp;

struct Emit {
  std::string label;  // empty for emit_to_all
  std::string event;
  std::string payload;
};

class FakeWindow : public shell::Window {
 public:
  FakeWindow(FakeApp& app, std::string label) : app_(app), label_(std::move(label)) {}

  const std::string& label() const override { return label_; }
  bool has_own_webview() const override { return own_webview; }
  platform::Status show() override;
  platform::Status hide() override;
  platform::Status unminimize() override;
  platform::Status set_focus() override;
  platform::Status set_position(shell::PhysicalPoint outer_top_left) override;
  platform::Status set_always_on_top(bool on_top) override;
  platform::Result<std::optional<shell::Monitor>> current_monitor() override;
  void on_event(std::function<void(const shell::WindowEvent&)> handler) override;

  // Delivers an event as the event loop would; true when a close request was refused.
  bool deliver(shell::WindowEventKind kind);
  bool has_handler() const;

  // Set by the test before use.
  bool own_webview = true;
  std::set<std::string> failing_ops;  // e.g. "show": that operation returns an error
  platform::Result<std::optional<shell::Monitor>> monitor = std::optional<shell::Monitor>{};

 private:
  platform::Status post(const std::string& op);

  FakeApp& app_;
  std::string label_;
  mutable std::mutex handler_mutex_;
  std::function<void(const shell::WindowEvent&)> handler_;
};

class FakeMenuItem : public shell::MenuItem {
 public:
  FakeMenuItem(FakeApp& app, std::string id, std::string text, bool enabled)
      : app_(app), id_(std::move(id)), text_(std::move(text)), enabled_(enabled) {}
  const std::string& id() const override { return id_; }
  std::string text() const override;
  platform::Status set_text(const std::string& text) override;
  bool enabled() const { return enabled_; }

  bool fail_set_text = false;

 private:
  FakeApp& app_;
  std::string id_;
  mutable std::mutex mutex_;
  std::string text_;
  bool enabled_;
};

class FakeTrayIcon : public shell::TrayIcon {
 public:
  FakeTrayIcon(FakeApp& app, std::string id, std::string tooltip)
      : app_(app), id_(std::move(id)), tooltip_(std::move(tooltip)) {}
  const std::string& id() const override { return id_; }
  platform::Status set_tooltip(const std::string& text) override;
  std::string tooltip() const;

  bool fail_set_tooltip = false;

 private:
  FakeApp& app_;
  std::string id_;
  mutable std::mutex mutex_;
  std::string tooltip_;
};

class FakeApp : public shell::App {
 public:
  enum class Mode {
    Direct,      // no loop thread: everything runs at once, the caller counts as the loop thread
    LoopThread,  // a thread of its own plays the event loop
  };

  explicit FakeApp(Mode mode = Mode::Direct);
  ~FakeApp() override;

  // The default context: the windows main and reminder (both hidden) and a 2x2 icon.
  static shell::AppContext default_context();

  // ---- shell::App
  bool on_loop_thread() const override;
  void run_on_loop(std::function<void()> task) override;
  void run_on_loop_and_wait(std::function<void()> task) override;
  const shell::AppContext& context() const override { return context_; }
  platform::Result<std::shared_ptr<shell::Window>> window_build_from_config(const shell::WindowConfig& config) override;
  std::shared_ptr<shell::Window> find_window(std::string_view label) override;
  platform::Result<std::vector<shell::Monitor>> list_monitors() override;
  platform::Result<std::optional<shell::Monitor>> monitor_primary() override;
  platform::Result<std::pair<double, double>> cursor_point() override;
  platform::Status emit_to_all(std::string_view event, const std::string& json_payload) override;
  platform::Status emit_to_window(std::string_view label, std::string_view event,
                                  const std::string& json_payload) override;
  platform::Result<std::shared_ptr<shell::MenuItem>> menu_item_new(const std::string& id, const std::string& text,
                                                                   bool enabled) override;
  platform::Result<std::shared_ptr<shell::MenuItem>> menu_separator_new() override;
  platform::Result<std::shared_ptr<shell::Menu>> menu_from_items(std::vector<std::shared_ptr<shell::MenuItem>> items) override;
  platform::Result<std::shared_ptr<shell::TrayIcon>> tray_build(shell::TrayBuilder builder) override;
  std::shared_ptr<shell::TrayIcon> find_tray(std::string_view id) override;
  void app_exit(int code) override;

  // ---- what the test sets (before other threads use the fake)
  shell::AppContext context_ = default_context();
  platform::Result<std::vector<shell::Monitor>> monitors = std::vector<shell::Monitor>{};
  platform::Result<std::optional<shell::Monitor>> primary = std::optional<shell::Monitor>{};
  platform::Result<std::pair<double, double>> cursor = std::pair<double, double>{0, 0};
  std::set<std::string> failing_builds;  // window labels, item ids ("" for the separator),
                                         // "menu" or "tray" whose creation fails

  // ---- what the fake saw
  std::vector<std::string> calls() const;
  std::vector<Emit> emits() const;
  std::vector<Emit> emits_of(std::string_view event) const;
  // Calls recorded away from the loop thread (none when marshalling works).
  std::vector<std::string> calls_off_loop() const;
  std::optional<int> exit_code() const;
  void clear_calls();

  std::shared_ptr<FakeWindow> window(std::string_view label);
  void remove_window(std::string_view label);  // the window was closed for good
  std::shared_ptr<FakeMenuItem> item(std::string_view id);
  std::shared_ptr<FakeTrayIcon> tray();
  const shell::TrayBuilder& tray_builder() const { return tray_builder_; }
  std::vector<std::shared_ptr<shell::MenuItem>> menu_items() const;

  // The tray handlers, run on the loop thread.
  void choose_menu(const std::string& id);
  void click_tray(const shell::TrayIconEvent& event);

  void record(std::string call);
  // Window operations and events: at once on the loop thread, else posted without waiting.
  void run_here_or_post(std::function<void()> task);

 private:
  void loop();
  platform::Status post(std::function<void()> task);
  template <class T>
  T answer(const std::string& call, const T& value);

  const Mode mode_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<std::string> off_loop_;
  std::vector<Emit> emits_;
  std::optional<int> exit_code_;
  std::map<std::string, std::shared_ptr<FakeWindow>, std::less<>> windows_;
  std::vector<std::shared_ptr<FakeMenuItem>> items_;
  std::shared_ptr<shell::Menu> menu_;
  std::shared_ptr<FakeTrayIcon> tray_;
  shell::TrayBuilder tray_builder_;

  std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread loop_;
  std::thread::id loop_id_;
};

// Records the answer of one call in the app's call list, so tests can check that it came last.
class FakeReply : public shell::CommandReply {
 public:
  explicit FakeReply(FakeApp& app) : app_(app) {}
  void resolve(const nlohmann::json& value) override;
  void reject(const std::string& error) override;
  void resolve_text(const std::string& json_text) override;

  int answers() const;
  std::optional<nlohmann::json> value() const;
  std::optional<std::string> error() const;

 private:
  FakeApp& app_;
  mutable std::mutex mutex_;
  int answers_ = 0;
  std::optional<nlohmann::json> value_;
  std::optional<std::string> error_;
};

}  // namespace fakes
