/*
 * Plays the shell in memory: operations are written to a call list, and queries are answered from
 * fields the test fills in. Work goes through run_on_loop, run_here_or_post or
 * run_on_loop_and_wait, which run it at once in Direct mode or hand it to the loop thread's queue
 * in LoopThread mode. Windows, menu items, the tray and replies report back through
 * FakeApp::record, so one list holds the order of calls across them. One mutex guards what was
 * seen, another the queue, and the windows, items, tray and replies have their own.
 */
#include "fake_app.h"

#include <future>

namespace fakes {
namespace {

std::string point_text(shell::PhysicalPoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// A tray change: made on the loop thread while the caller waits, as the real backend does.
platform::Status change_on_loop(FakeApp& app, const std::string& call, bool fail, std::mutex& mutex,
                                std::string& target, const std::string& value) {
  platform::Status status;
  app.run_on_loop_and_wait([&] {
    // A failing change is still recorded, marked " failed", and the stored text keeps its old
    // value.
    app.record(call + (fail ? " failed" : ""));
    if (fail) {
      status = platform::fail(call + " failed");
      return;
    }
    std::lock_guard lock(mutex);
    target = value;
  });
  return status;
}

}  // namespace

// ---------------------------------------------------------------- FakeWindow

platform::Status FakeWindow::post(const std::string& op) {
  const std::string call = label_ + "." + op;
  // Cuts the arguments off, so "set_position(10,20)" is looked up as "set_position" and a test
  // names only the operation.
  const std::string name = op.substr(0, op.find('('));
  if (failing_ops.contains(name)) {
    app_.record(call + " failed");
    return platform::fail(name + " failed");
  }
  // The task may run after this call has returned and the window has gone, so it holds its own
  // copy of the text and a reference to the app, not to the window. Success here means accepted,
  // not yet carried out.
  app_.run_here_or_post([&app = app_, call] { app.record(call); });
  return {};
}

platform::Status FakeWindow::show() { return post("show()"); }
platform::Status FakeWindow::hide() { return post("hide()"); }
platform::Status FakeWindow::unminimize() { return post("unminimize()"); }
platform::Status FakeWindow::set_focus() { return post("set_focus()"); }
platform::Status FakeWindow::set_position(shell::PhysicalPoint p) { return post("set_position(" + point_text(p) + ")"); }
platform::Status FakeWindow::set_always_on_top(bool on_top) {
  return post(std::string("set_always_on_top(") + (on_top ? "true" : "false") + ")");
}

platform::Result<std::optional<shell::Monitor>> FakeWindow::current_monitor() {
  platform::Result<std::optional<shell::Monitor>> result;
  // Unlike the posted operations this one needs an answer, so it waits for the loop, which also
  // puts it behind operations queued earlier.
  app_.run_on_loop_and_wait([&] {
    app_.record(label_ + ".current_monitor()");
    result = monitor;
  });
  return result;
}

void FakeWindow::on_event(std::function<void(const shell::WindowEvent&)> handler) {
  app_.record(label_ + ".on_event()");
  std::lock_guard lock(handler_mutex_);
  handler_ = std::move(handler);
}

bool FakeWindow::has_handler() const {
  std::lock_guard lock(handler_mutex_);
  return static_cast<bool>(handler_);
}

bool FakeWindow::deliver(shell::WindowEventKind kind) {
  bool prevented = false;
  app_.run_on_loop_and_wait([&] {
    std::function<void(const shell::WindowEvent&)> handler;
    {
      // The handler is copied and the lock released before the call, so a handler may itself call
      // on_event or has_handler without deadlock.
      std::lock_guard lock(handler_mutex_);
      handler = handler_;
    }
    shell::WindowEvent event;
    event.kind = kind;
    // The lambda refers to locals of this call, so a handler must use prevent_close before it
    // returns and not keep it.
    event.prevent_close = [&] {
      app_.record(label_ + ".prevent_close()");
      prevented = true;
    };
    if (handler) handler(event);
  });
  return prevented;
}

// ---------------------------------------------------------------- FakeMenuItem, FakeTrayIcon

std::string FakeMenuItem::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

platform::Status FakeMenuItem::set_text(const std::string& text) {
  return change_on_loop(app_, "item " + id_ + ".set_text(" + text + ")", fail_set_text, mutex_, text_, text);
}

std::string FakeTrayIcon::tooltip() const {
  std::lock_guard lock(mutex_);
  return tooltip_;
}

platform::Status FakeTrayIcon::set_tooltip(const std::string& text) {
  return change_on_loop(app_, "tray " + id_ + ".set_tooltip(" + text + ")", fail_set_tooltip, mutex_, tooltip_, text);
}

// ---------------------------------------------------------------- FakeApp: the loop

FakeApp::FakeApp(Mode mode) : mode_(mode) {
  if (mode_ == Mode::LoopThread) {
    loop_ = std::thread([this] { loop(); });
    loop_id_ = loop_.get_id();
  }
}

FakeApp::~FakeApp() {
  if (loop_.joinable()) {
    {
      // Setting the flag under the queue's lock keeps the loop from missing it between testing its
      // condition and going to sleep.
      std::lock_guard lock(queue_mutex_);
      stopping_ = true;
    }
    queue_cv_.notify_all();
    // Joining here, before the members are destroyed, lets the tasks still queued use them.
    loop_.join();
  }
}

void FakeApp::loop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(queue_mutex_);
      queue_cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and everything queued has run
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs with the queue unlocked, so a task can queue further work; that work waits until this
    // task is done.
    task();
  }
}

bool FakeApp::on_loop_thread() const { return mode_ == Mode::Direct || std::this_thread::get_id() == loop_id_; }

// In LoopThread mode this queues even when called on the loop thread, so the task runs after the
// current one. run_here_or_post is the variant that runs at once there.
void FakeApp::run_on_loop(std::function<void()> task) {
  if (mode_ == Mode::Direct) {
    task();
    return;
  }
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(task));
  }
  queue_cv_.notify_one();
}

void FakeApp::run_here_or_post(std::function<void()> task) {
  if (on_loop_thread()) {
    task();
  } else {
    run_on_loop(std::move(task));
  }
}

void FakeApp::run_on_loop_and_wait(std::function<void()> task) {
  // On the loop thread a queued task could not start until this call returned, so waiting for it
  // would never end.
  if (on_loop_thread()) {
    task();
    return;
  }
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  // References to this frame are valid in the queued task because the frame stays alive until
  // set_value has released the wait.
  run_on_loop([&] {
    task();
    done.set_value();
  });
  finished.wait();
}

// ---------------------------------------------------------------- FakeApp: the shell's operations

shell::AppContext FakeApp::default_context() {
  shell::AppContext context;
  context.product_name = "Hydrel";
  context.version = "1.0.0";
  context.identifier = "app.hydrel.desktop";
  shell::WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.create = main.visible = false;
  shell::WindowConfig reminder;
  reminder.label = "reminder";
  reminder.url = "index.html?view=reminder";
  reminder.create = reminder.visible = false;
  context.windows = {main, reminder};
  // 2 by 2 pixels at four bytes each make the 16 bytes.
  context.default_window_icon = shell::Image{2, 2, std::vector<std::uint8_t>(16, 0xff)};
  return context;
}

// Takes mutex_, which is not recursive, so methods here call it before they lock mutex_
// themselves.
void FakeApp::record(std::string call) {
  std::lock_guard lock(mutex_);
  // Copied before the next line moves the string away. In Direct mode each caller counts as the
  // loop thread, so this list stays empty.
  if (!on_loop_thread()) off_loop_.push_back(call);
  calls_.push_back(std::move(call));
}

platform::Result<std::shared_ptr<shell::Window>> FakeApp::window_build_from_config(const shell::WindowConfig& config) {
  // Recorded before the failure check, so a refused build shows up in the calls too.
  record("window_build_from_config(" + config.label + ")");
  if (failing_builds.contains(config.label)) return platform::fail("cannot create window " + config.label);
  auto window = std::make_shared<FakeWindow>(*this, config.label);
  std::lock_guard lock(mutex_);
  // A second build with the same label replaces the entry; holders of the earlier window keep that
  // object alive.
  windows_[config.label] = window;
  return window;
}

std::shared_ptr<shell::Window> FakeApp::find_window(std::string_view label) { return window(label); }

std::shared_ptr<FakeWindow> FakeApp::window(std::string_view label) {
  std::lock_guard lock(mutex_);
  // The map compares with std::less<>, so a string_view is looked up without building a string.
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

void FakeApp::remove_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  if (auto it = windows_.find(label); it != windows_.end()) windows_.erase(it);
}

// Serves the queries: the caller waits while the loop records the call and copies the value. The
// value is passed by reference and read only when the task runs, so a test must not change it
// meanwhile.
template <class T>
T FakeApp::answer(const std::string& call, const T& value) {
  T result;
  run_on_loop_and_wait([&] {
    record(call);
    std::lock_guard lock(mutex_);
    result = value;
  });
  return result;
}

platform::Result<std::vector<shell::Monitor>> FakeApp::list_monitors() { return answer("list_monitors()", monitors); }
platform::Result<std::optional<shell::Monitor>> FakeApp::monitor_primary() {
  return answer("monitor_primary()", primary);
}
platform::Result<std::pair<double, double>> FakeApp::cursor_point() { return answer("cursor_point()", cursor); }

platform::Status FakeApp::emit_to_all(std::string_view event, const std::string& json_payload) {
  // The views are copied into an owned Emit because the task may run after the caller's strings
  // are gone. The call text leaves out the payload, which emits() provides.
  run_here_or_post([this, emit = Emit{"", std::string(event), json_payload}] {
    record("emit_to_all(" + emit.event + ")");
    std::lock_guard lock(mutex_);
    emits_.push_back(emit);
  });
  return {};
}

platform::Status FakeApp::emit_to_window(std::string_view label, std::string_view event,
                                         const std::string& json_payload) {
  run_here_or_post([this, emit = Emit{std::string(label), std::string(event), json_payload}] {
    // Here the payload is part of the call text, so tests can check it in sequence with other
    // calls.
    record("emit_to_window(" + emit.label + "," + emit.event + "," + emit.payload + ")");
    std::lock_guard lock(mutex_);
    emits_.push_back(emit);
  });
  return {};
}

platform::Result<std::shared_ptr<shell::MenuItem>> FakeApp::menu_item_new(const std::string& id,
                                                                          const std::string& text, bool enabled) {
  record("menu_item_new(" + id + "," + text + "," + (enabled ? "enabled" : "disabled") + ")");
  if (failing_builds.contains(id)) return platform::fail("cannot create item " + id);
  auto item = std::make_shared<FakeMenuItem>(*this, id, text, enabled);
  std::lock_guard lock(mutex_);
  // Kept so that item() can find it by id, whether or not it ends up in a menu.
  items_.push_back(item);
  return item;
}

platform::Result<std::shared_ptr<shell::MenuItem>> FakeApp::menu_separator_new() {
  record("menu_separator_new()");
  if (failing_builds.contains("")) return platform::fail("cannot create separator");
  // Separators are not added to items_, so item("") does not find them; they appear in
  // menu_items() once a menu holds them.
  return std::make_shared<FakeMenuItem>(*this, "", "", true);
}

platform::Result<std::shared_ptr<shell::Menu>> FakeApp::menu_from_items(std::vector<std::shared_ptr<shell::MenuItem>> items) {
  record("menu_from_items(" + std::to_string(items.size()) + ")");
  if (failing_builds.contains("menu")) return platform::fail("cannot create menu");
  auto menu = std::make_shared<shell::Menu>(shell::Menu{std::move(items)});
  std::lock_guard lock(mutex_);
  menu_ = menu;
  return menu;
}

platform::Result<std::shared_ptr<shell::TrayIcon>> FakeApp::tray_build(shell::TrayBuilder builder) {
  record("tray_build(" + builder.id + ")");
  if (failing_builds.contains("tray")) return platform::fail("cannot create tray icon");
  // The icon takes its id and tooltip before the builder is moved into tray_builder_, which keeps
  // the handlers for choose_menu and click_tray.
  auto tray = std::make_shared<FakeTrayIcon>(*this, builder.id, builder.tooltip);
  std::lock_guard lock(mutex_);
  tray_builder_ = std::move(builder);
  tray_ = tray;
  return tray;
}

std::shared_ptr<shell::TrayIcon> FakeApp::find_tray(std::string_view id) {
  std::shared_ptr<shell::TrayIcon> found;
  run_on_loop_and_wait([&] {
    std::lock_guard lock(mutex_);
    // An unknown id, or no tray built yet, leaves the result null.
    if (tray_ && tray_->id() == id) found = tray_;
  });
  return found;
}

void FakeApp::app_exit(int code) {
  record("app_exit(" + std::to_string(code) + ")");
  std::lock_guard lock(mutex_);
  // Only notes the code: the loop keeps running, and a later call overwrites the value.
  exit_code_ = code;
}

// ---------------------------------------------------------------- FakeApp: what the fake saw

std::vector<std::string> FakeApp::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<Emit> FakeApp::emits() const {
  std::lock_guard lock(mutex_);
  return emits_;
}

std::vector<Emit> FakeApp::emits_of(std::string_view event) const {
  std::vector<Emit> matching;
  // emits() returns a copy, so moving elements out of it leaves the stored list intact and the
  // lock is not held while filtering.
  for (Emit& emit : emits())
    if (emit.event == event) matching.push_back(std::move(emit));
  return matching;
}

std::vector<std::string> FakeApp::calls_off_loop() const {
  std::lock_guard lock(mutex_);
  return off_loop_;
}

std::optional<int> FakeApp::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

// Forgets the history only; windows, items, menu, tray and exit code remain, so a test can build
// first and then check just what follows.
void FakeApp::clear_calls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
  off_loop_.clear();
  emits_.clear();
}

std::shared_ptr<FakeMenuItem> FakeApp::item(std::string_view id) {
  std::lock_guard lock(mutex_);
  // With duplicate ids the one created first is returned.
  for (const auto& item : items_)
    if (item->id() == id) return item;
  return nullptr;
}

std::shared_ptr<FakeTrayIcon> FakeApp::tray() {
  std::lock_guard lock(mutex_);
  return tray_;
}

std::vector<std::shared_ptr<shell::MenuItem>> FakeApp::menu_items() const {
  std::lock_guard lock(mutex_);
  return menu_ ? menu_->items : std::vector<std::shared_ptr<shell::MenuItem>>{};
}

void FakeApp::choose_menu(const std::string& id) {
  // Needs an earlier successful tray_build, which stores the handler. It runs without mutex_ held,
  // so it can call back into the fake.
  run_on_loop_and_wait([&] { tray_builder_.on_menu(*this, shell::MenuEvent{id}); });
}

void FakeApp::click_tray(const shell::TrayIconEvent& event) {
  run_on_loop_and_wait([&] { tray_builder_.on_icon(*this, event); });
}

// ---------------------------------------------------------------- FakeReply

void FakeReply::resolve(const nlohmann::json& value) {
  app_.record("resolve(" + value.dump() + ")");
  std::lock_guard lock(mutex_);
  // Counting answers instead of keeping a flag lets a test notice a command that answers twice:
  // resolve followed by reject gives 2, with both value and error set.
  ++answers_;
  value_ = value;
}

void FakeReply::resolve_text(const std::string& json_text) {
  // Records the text exactly as given, whereas resolve records the dump of a value, so spacing can
  // differ between the two.
  app_.record("resolve(" + json_text + ")");
  std::lock_guard lock(mutex_);
  ++answers_;
  value_ = nlohmann::json::parse(json_text);
}

void FakeReply::reject(const std::string& error) {
  app_.record("reject(" + error + ")");
  std::lock_guard lock(mutex_);
  ++answers_;
  error_ = error;
}

int FakeReply::answers() const {
  std::lock_guard lock(mutex_);
  return answers_;
}

std::optional<nlohmann::json> FakeReply::value() const {
  // Empty until a resolve, which sets it apart from a resolved JSON null.
  std::lock_guard lock(mutex_);
  return value_;
}

std::optional<std::string> FakeReply::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

}  // namespace fakes
