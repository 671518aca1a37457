#pragma once
// The application handle that the program's own code talks to. Backends (GTK, the test fake)
// implement the virtual operations; the table of managed values is shared.
#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.h"
#include "shell/config.h"
#include "shell/tray.h"
#include "shell/window.h"

namespace shell {

// Letters, digits, '-', '/', ':' and '_' only, and not empty.
bool event_name_valid(std::string_view name);

class App {
 public:
  virtual ~App() = default;

  // ---- managed values: at most one per type; a second registration keeps the first.
  template <class T>
  bool manage_state(std::shared_ptr<T> value) {
    std::lock_guard lock(managed_mutex_);
    return managed_.try_emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(value))).second;
  }
  template <class T>
  std::shared_ptr<T> try_state() const {
    std::lock_guard lock(managed_mutex_);
    auto it = managed_.find(std::type_index(typeid(T)));
    if (it == managed_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

  // ---- the event-loop thread
  virtual bool on_loop_thread() const = 0;
  // Queue a task on the event-loop thread without waiting.
  virtual void run_on_loop(std::function<void()> task) = 0;
  // Run a task on the event-loop thread and wait for it; runs it directly when already there.
  virtual void run_on_loop_and_wait(std::function<void()> task) = 0;

  // ---- configuration and windows
  virtual const AppContext& context() const = 0;
  virtual platform::Result<std::shared_ptr<Window>> window_build_from_config(const WindowConfig& config) = 0;
  virtual std::shared_ptr<Window> find_window(std::string_view label) = 0;
  std::optional<Image> app_window_icon() const { return context().default_window_icon; }

  // ---- monitors and pointer, physical pixels; from another thread these wait for the loop
  virtual platform::Result<std::vector<Monitor>> list_monitors() = 0;
  virtual platform::Result<std::optional<Monitor>> monitor_primary() = 0;
  virtual platform::Result<std::pair<double, double>> cursor_point() = 0;

  // ---- events to pages (handed to the loop without waiting)
  virtual platform::Status emit_to_all(std::string_view event, const std::string& json_payload) = 0;
  virtual platform::Status emit_to_window(std::string_view label, std::string_view event,
                                          const std::string& json_payload) = 0;

  // ---- tray and menu
  virtual platform::Result<std::shared_ptr<MenuItem>> menu_item_new(const std::string& id, const std::string& text,
                                                                    bool enabled) = 0;
  virtual platform::Result<std::shared_ptr<MenuItem>> menu_separator_new() = 0;
  virtual platform::Result<std::shared_ptr<Menu>> menu_from_items(std::vector<std::shared_ptr<MenuItem>> items) = 0;
  virtual platform::Result<std::shared_ptr<TrayIcon>> tray_build(TrayBuilder builder) = 0;
  virtual std::shared_ptr<TrayIcon> find_tray(std::string_view id) = 0;

  // ---- exit: ends the event loop with the code (from any thread)
  virtual void app_exit(int code) = 0;

  // ---- dialogs: the system's folder chooser, modal to the window. From a thread other than the
  // loop's, which shows it and stays free meanwhile; nullopt when the user cancels.
  virtual platform::Result<std::optional<std::string>> pick_folder_dialog(Window& owner) {
    (void)owner;
    return platform::fail("this shell has no folder dialog");
  }

 private:
  mutable std::mutex managed_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> managed_;
};

// The answer to one page call: one of resolve or reject, from any thread; the shell delivers the
// first and drops any later one.
class CommandReply {
 public:
  virtual ~CommandReply() = default;
  virtual void resolve(const nlohmann::json& value) = 0;
  virtual void reject(const std::string& error) = 0;
  // Answers with a JSON text as it stands, so that its members keep their order (a parsed value
  // holds them sorted by name). A text that is not JSON is rejected.
  virtual void resolve_text(const std::string& json_text) {
    nlohmann::json value = nlohmann::json::parse(json_text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return reject("the answer is not JSON");
    resolve(value);
  }
};

// A page call: the command name, its argument object and the calling window's label.
struct CommandCall {
  std::string name;
  nlohmann::json args;
  std::string window_label;
};

// Returns true when it handled the call (and answered it through the reply); false when the
// name is not a command, and the shell rejects with "Command <name> not found".
using CommandDispatcher = std::function<bool(App&, const CommandCall&, std::shared_ptr<CommandReply>)>;
using SetupCallback = std::function<platform::Status(App&)>;
using WindowEventHandler = std::function<void(App&, Window&, const WindowEvent&)>;
using SecondInstanceCallback =
    std::function<void(App&, const std::vector<std::string>& args, const std::string& cwd)>;

}  // namespace shell
