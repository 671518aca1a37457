/*
 * Tests the tray host from the outside, with the test playing the desktop. A private dbus-daemon
 * carries the traffic: the fixture points the session bus address at it before making the host,
 * while Desktop joins with a connection of its own, owns the watcher name, records registrations
 * and signals, and calls the item's objects. Host, desktop and handlers share one main loop on the
 * test thread, so each wait goes through pump_until, and a blocking call to the item would wait
 * for itself. LoopApp brings work from other threads onto that loop. One test leaves the watcher
 * out and plays an XEmbed tray on an X display instead.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#undef Status

#include "../../shell/linux/tray_dbus_interface.h"
#include "../../shell/linux/tray_host.h"

namespace {

using namespace std::chrono_literals;
using shell::gtk::GObjectPtr;
using shell::gtk::VariantPtr;

// ---- a session bus of the test's own, started once per process and ended with it

pid_t g_bus_daemon = -1;

// The static initialiser starts the daemon on the first call, and later calls return the same
// address. It is empty if the pipe could not be made or the daemon ended without printing a line.
const std::string& private_session_bus() {
  static const std::string address = [] {
    int out[2];
    if (::pipe(out) != 0) return std::string();
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      // The death signal covers only a parent that dies after prctl. If it died between fork and
      // prctl, the parent id has already changed and the child ends by itself.
      if (::getppid() != parent) ::_exit(1);
      ::dup2(out[1], STDOUT_FILENO);
      const int quiet = ::open("/dev/null", O_WRONLY);  // it complains of fd limits it may not raise
      ::dup2(quiet, STDERR_FILENO);
      ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1", nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    // The parent's write end is closed by now, so a daemon that fails to start gives end of file
    // instead of blocking the read.
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    // Kept in a global because the atexit handler cannot capture anything.
    g_bus_daemon = pid;
    std::atexit([] {
      ::kill(g_bus_daemon, SIGTERM);
      ::waitpid(g_bus_daemon, nullptr, 0);
    });
    return line;
  }();
  return address;
}

// Runs the main loop until the condition holds or a few seconds passed.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Does not block, so the condition is checked again about every millisecond even when no
    // source is ready, as when another thread changes what it reads.
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// ---- the application handle, with a real main loop and nothing else

class LoopApp : public shell::App {
 public:
  LoopApp() { context_.product_name = "Hydrel"; }

  bool on_loop_thread() const override { return std::this_thread::get_id() == loop_thread_; }
  void run_on_loop(std::function<void()> task) override {
    // The callback takes only a pointer, so the task moves to the heap and the unique_ptr inside
    // frees it after its single run. Default priority, higher than the usual idle one, keeps tasks
    // from waiting behind other sources.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) {
          std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(data));
          (*task)();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)), nullptr);
  }
  void run_on_loop_and_wait(std::function<void()> task) override {
    // On the loop thread the task runs at once: queueing it and waiting would block the very loop
    // that has to run it.
    if (on_loop_thread()) return task();
    std::promise<void> done;
    // Capturing by reference works because this call does not return before the task has run and
    // set the promise.
    run_on_loop([&] {
      task();
      done.set_value();
    });
    done.get_future().wait();
  }

  const shell::AppContext& context() const override { return context_; }
  // From here on come the parts of the interface that the tray tests do not need; windows,
  // monitors and menus answer with a failure or with nothing.
  platform::Result<std::shared_ptr<shell::Window>> window_build_from_config(const shell::WindowConfig&) override {
    return platform::fail("no windows here");
  }
  std::shared_ptr<shell::Window> find_window(std::string_view) override { return nullptr; }
  platform::Result<std::vector<shell::Monitor>> list_monitors() override { return platform::fail("none"); }
  platform::Result<std::optional<shell::Monitor>> monitor_primary() override { return platform::fail("none"); }
  platform::Result<std::pair<double, double>> cursor_point() override { return platform::fail("none"); }
  platform::Status emit_to_all(std::string_view, const std::string&) override { return {}; }
  platform::Status emit_to_window(std::string_view, std::string_view, const std::string&) override { return {}; }
  platform::Result<std::shared_ptr<shell::MenuItem>> menu_item_new(const std::string&, const std::string&, bool) override {
    return platform::fail("use the tray host");
  }
  platform::Result<std::shared_ptr<shell::MenuItem>> menu_separator_new() override { return platform::fail("use the tray host"); }
  platform::Result<std::shared_ptr<shell::Menu>> menu_from_items(std::vector<std::shared_ptr<shell::MenuItem>>) override {
    return platform::fail("use the tray host");
  }
  platform::Result<std::shared_ptr<shell::TrayIcon>> tray_build(shell::TrayBuilder) override {
    return platform::fail("use the tray host");
  }
  std::shared_ptr<shell::TrayIcon> find_tray(std::string_view) override { return nullptr; }
  void app_exit(int) override {}

 private:
  // The thread that constructs the app counts as the loop thread. As a member of the fixture it is
  // made on the test thread, which is also the one that pumps.
  std::thread::id loop_thread_ = std::this_thread::get_id();
  shell::AppContext context_;
};

// ---- the desktop's side: a StatusNotifierWatcher, and calls to the item's objects

class Desktop {
 public:
  Desktop() {
    GError* error = nullptr;
    // A separate connection makes the desktop a bus client of its own, not the one the tray host
    // uses. The message bus flag is needed for the greeting that gives it a unique name.
    connection_.reset(g_dbus_connection_new_for_address_sync(
        private_session_bus().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error));
    if (!connection_) ADD_FAILURE() << error->message;
  }
  ~Desktop() {
    // The registered object and the subscriptions hold a raw pointer to this Desktop, so they must
    // go while the connection is still there.
    stop_watcher();
    for (guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(connection_.get(), id);
  }

  void start_watcher() {
    static shell::gtk::InterfaceInfoPtr info = shell::gtk::make_interface_info(shell::gtk::DbusInterface{
        .name = "org.kde.StatusNotifierWatcher",
        .methods = {{"RegisterStatusNotifierItem", {{"service", "s"}}, {}}},
    });
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           GDBusMethodInvocation* invocation, gpointer self) {
          const gchar* service = nullptr;
          // "&s" borrows the string from the parameters; emplace_back then makes the copy that
          // outlives the call.
          g_variant_get(parameters, "(&s)", &service);
          static_cast<Desktop*>(self)->registered.emplace_back(service);
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr, nullptr, {}};
    // The object is exported before the name is claimed, so an item that reacts to the name finds
    // the method already there.
    object_ = g_dbus_connection_register_object(connection_.get(), "/StatusNotifierWatcher", info.get(), &vtable, this,
                                                nullptr, nullptr);
    bool owned = false;
    owner_ = g_bus_own_name_on_connection(
        connection_.get(), "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer flag) { *static_cast<bool*>(flag) = true; }, nullptr, &owned,
        nullptr);
    // The bus confirms the name asynchronously. Waiting here means that the watcher is visible to
    // others when the function returns.
    ASSERT_TRUE(pump_until([&] { return owned; }));
  }

  void stop_watcher() {
    if (owner_ != 0) g_bus_unown_name(owner_);
    if (object_ != 0) g_dbus_connection_unregister_object(connection_.get(), object_);
    // Zero means nothing to undo, so the destructor may call this again after a test already did,
    // and start_watcher can follow it.
    owner_ = object_ = 0;
  }

  // A call to the registered item, answered while the main loop runs.
  VariantPtr call(const char* path, const char* interface, const char* method, GVariant* parameters,
                            std::string* error_text = nullptr) {
    struct Outcome {
      bool done = false;
      GVariant* reply = nullptr;
      std::string error;
    } outcome;
    // Asynchronous, because the item answers from this same loop. The destination is the first
    // registered name, so a test must wait for the registration before it calls; at(0) throws on
    // an empty list.
    g_dbus_connection_call(
        connection_.get(), registered.at(0).c_str(), path, interface, method, parameters, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* out = static_cast<Outcome*>(data);
          GError* error = nullptr;
          out->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          if (error != nullptr) {
            out->error = error->message;
            g_error_free(error);
          }
          out->done = true;
        },
        &outcome);
    EXPECT_TRUE(pump_until([&] { return outcome.done; }));
    // A caller that passes error_text judges the error itself; for the others an error reply fails
    // the test.
    if (error_text != nullptr) *error_text = outcome.error;
    else EXPECT_EQ(outcome.error, "") << method;
    // The reply from the finish call is owned by the caller, and VariantPtr takes it over. After
    // an error it holds null.
    return VariantPtr(outcome.reply);
  }

  VariantPtr item_property(const char* name) {
    auto reply = call("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                      g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    GVariant* value = nullptr;
    // Get wraps its answer in a variant, and "(v)" takes out the inner value with a reference of
    // its own. After a failed call the value stays null.
    if (reply) g_variant_get(reply.get(), "(v)", &value);
    return VariantPtr(value);
  }

  // The labels of the menu's entries, "-" for a separator.
  std::vector<std::string> menu_labels() {
    // Parent 0 is the root of the menu, depth -1 asks for the whole tree, and the empty list of
    // names asks for all properties.
    auto reply = call("/MenuBar", "com.canonical.dbusmenu", "GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    std::vector<std::string> labels;
    if (!reply) return labels;
    GVariant* children = nullptr;
    // The null pointers skip the revision, the root's id and its properties; only the array of
    // children is kept.
    g_variant_get(reply.get(), "(u(ia{sv}@av))", nullptr, nullptr, nullptr, &children);
    GVariantIter iter;
    g_variant_iter_init(&iter, children);
    GVariant* child = nullptr;
    // Each round hands out a new reference to the child, which is why the loop ends with an unref.
    while (g_variant_iter_next(&iter, "v", &child)) {
      GVariant* props = nullptr;
      g_variant_get(child, "(i@a{sv}av)", nullptr, &props, nullptr);
      const gchar* text = nullptr;
      // A separator has no label, so it is known by its "type" property. An entry with neither is
      // left out. The text is borrowed from props and must be copied before the unref below.
      if (g_variant_lookup(props, "label", "&s", &text)) labels.emplace_back(text);
      else if (g_variant_lookup(props, "type", "&s", &text)) labels.emplace_back("-");
      g_variant_unref(props);
      g_variant_unref(child);
    }
    g_variant_unref(children);
    return labels;
  }

  void menu_event(int id, std::string* error = nullptr) {
    // The arguments are the entry's id, the event name, its data, which is just 0 here, and a
    // timestamp of 0.
    call("/MenuBar", "com.canonical.dbusmenu", "Event", g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u),
         error);
  }

  // Every signal of an interface, as "<member> <parameters>".
  void record_signals(const char* interface) {
    // A null sender, member and path match every signal of the interface on this bus, whoever
    // sends it.
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(
        connection_.get(), nullptr, interface, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* member, GVariant* parameters,
           gpointer self) {
          // Printed without type annotations, so revision 2 and parent 0 of LayoutUpdated become
          // "LayoutUpdated (2, 0)".
          gchar* text = g_variant_print(parameters, FALSE);
          static_cast<Desktop*>(self)->signals.push_back(std::string(member) + " " + text);
          g_free(text);
        },
        this, nullptr));
  }

  std::vector<std::string> registered;
  std::vector<std::string> signals;

 private:
  GObjectPtr<GDBusConnection> connection_;
  guint owner_ = 0, object_ = 0;
  std::vector<guint> subscriptions_;
};

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(private_session_bus().empty()) << "dbus-daemon did not start";
    // The tray finds the session bus here; only while the test runs, so the rest of the binary
    // keeps the bus it had.
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_address_ = old;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", private_session_bus().c_str(), 1);
    // Made only after the address is set, since the host has to find the private bus and not the
    // one the process had.
    host_ = shell::gtk::make_tray_host(app_);
  }
  void TearDown() override {
    // The tray and the menu item are released before the host that made them, and the address is
    // restored last.
    tray_.reset();
    drink_.reset();
    host_.reset();
    if (saved_address_) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_address_->c_str(), 1);
    else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

  // Hydrel's own menu and icon: a 2x1 icon, one opaque red and one half-transparent blue pixel.
  void build_tray() {
    const std::pair<const char*, const char*> entries[] = {
        {"drink", "Log a glass"}, {"open", "Open Hydrel"}, {"pause", "Pause for 1 hour"}, {"", ""}, {"quit", "Quit Hydrel"}};
    std::vector<std::shared_ptr<shell::MenuItem>> items;
    for (const auto& [id, text] : entries)
      items.push_back(*id ? *host_->menu_item_new(id, text, true) : *host_->menu_separator_new());
    // Taken before the list is moved into the menu, so that tests can relabel this entry later.
    drink_ = items[0];
    shell::TrayBuilder builder;
    builder.id = "hydrel";
    // The bytes are red, green, blue and alpha for each pixel, so 2 x 1 pixels take 8 bytes.
    builder.icon = shell::Image{2, 1, {0xff, 0x00, 0x00, 0xff, 0x00, 0x00, 0xff, 0x80}};
    builder.tooltip = "Hydrel";
    builder.menu = *host_->menu_from_items(std::move(items));
    builder.menu_on_left_click = false;
    builder.on_menu = [this](shell::App&, const shell::MenuEvent& event) { menu_events_.push_back(event.id); };
    builder.on_icon = [this](shell::App&, const shell::TrayIconEvent& event) { icon_events_.push_back(event); };
    auto tray = host_->tray_build(std::move(builder));
    ASSERT_TRUE(tray) << tray.error();
    tray_ = *tray;
  }

  std::optional<std::string> saved_address_;
  LoopApp app_;
  std::unique_ptr<shell::gtk::TrayHost> host_;
  Desktop desktop_;
  std::shared_ptr<shell::TrayIcon> tray_;
  std::shared_ptr<shell::MenuItem> drink_;
  std::vector<std::string> menu_events_;
  std::vector<shell::TrayIconEvent> icon_events_;
};

TEST_F(TrayTest, TheItemRegistersWithTheWatcherAndShowsItsTooltipIconAndMenu) {
  desktop_.start_watcher();
  build_tray();
  ASSERT_TRUE(pump_until([&] { return !desktop_.registered.empty(); }));
  EXPECT_EQ(desktop_.registered[0], "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1");
  EXPECT_EQ(host_->find_tray("hydrel"), tray_);

  ASSERT_TRUE(tray_->set_tooltip("Hydrel · 0/8"));
  auto tooltip = desktop_.item_property("ToolTip");
  ASSERT_TRUE(tooltip);
  const gchar* title = nullptr;
  // The fields are icon name, pixmaps, title and description, and only the title is read. It is
  // borrowed, so the tooltip must stay alive during the comparison.
  g_variant_get(tooltip.get(), "(&sa(iiay)&ss)", nullptr, nullptr, &title, nullptr);
  EXPECT_STREQ(title, "Hydrel · 0/8");

  const std::pair<const char*, const char*> texts[] = {
      {"Category", "'ApplicationStatus'"}, {"Status", "'Active'"}, {"Id", "'hydrel'"}, {"Title", "'Hydrel'"},
      {"ItemIsMenu", "false"}, {"Menu", "objectpath '/MenuBar'"},
      // ARGB in network byte order: 0xff 0xff 0x00 0x00, then 0x80 0x00 0x00 0xff.
      {"IconPixmap", "[(2, 1, [byte 0xff, 0xff, 0x00, 0x00, 0x80, 0x00, 0x00, 0xff])]"}};
  for (const auto& [name, expected] : texts) {
    auto value = desktop_.item_property(name);
    ASSERT_TRUE(value) << name;
    // Printed with type annotations, which is why the expected texts contain "objectpath" and
    // "byte".
    gchar* printed = g_variant_print(value.get(), TRUE);
    EXPECT_EQ(std::string(printed), expected) << name;
    g_free(printed);
  }

  EXPECT_EQ(desktop_.menu_labels(),
            (std::vector<std::string>{"Log a glass", "Open Hydrel", "Pause for 1 hour", "-", "Quit Hydrel"}));
}

TEST_F(TrayTest, MenuClicksAndActivateReachTheHandlers) {
  desktop_.start_watcher();
  build_tray();
  ASSERT_TRUE(pump_until([&] { return !desktop_.registered.empty(); }));

  desktop_.menu_event(1);
  desktop_.menu_event(5);
  desktop_.menu_event(4);  // the separator does nothing
  std::string error;
  // No entry has the id 99, so an error reply is expected; passing the string keeps call() from
  // failing the test over it.
  desktop_.menu_event(99, &error);
  EXPECT_NE(error, "");
  ASSERT_TRUE(pump_until([&] { return menu_events_.size() >= 2; }));
  // Exactly these two: the clicks on the separator and on the unknown id must not add an event.
  EXPECT_EQ(menu_events_, (std::vector<std::string>{"drink", "quit"}));

  desktop_.call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 10, 20));
  ASSERT_TRUE(pump_until([&] { return !icon_events_.empty(); }));
  // Activate carries only a position, so the host has to report it as a released left click at
  // that point.
  EXPECT_EQ(icon_events_[0].kind, shell::TrayEventKind::Click);
  EXPECT_EQ(icon_events_[0].button, shell::MouseButton::Left);
  EXPECT_EQ(icon_events_[0].state, shell::ButtonState::Up);
  EXPECT_EQ(icon_events_[0].x, 10);
  EXPECT_EQ(icon_events_[0].y, 20);
}

TEST_F(TrayTest, RelabelsAndTooltipsFromAnotherThreadRunOnTheLoopAndAreSignalled) {
  desktop_.start_watcher();
  build_tray();
  ASSERT_TRUE(pump_until([&] { return !desktop_.registered.empty(); }));
  desktop_.record_signals("com.canonical.dbusmenu");
  desktop_.record_signals("org.kde.StatusNotifierItem");
  // Signal subscriptions reach the bus before the changes do: a round trip settles them.
  desktop_.menu_labels();

  bool finished = false;
  // These calls come from outside the loop thread, so the changes have to be brought to the loop,
  // which the test thread pumps in the meantime.
  std::thread reminder([&] {
    EXPECT_TRUE(drink_->set_text("Ein Glas_trinken"));
    EXPECT_EQ(drink_->text(), "Ein Glas_trinken");
    EXPECT_TRUE(tray_->set_tooltip("Hydrel · 1/8"));
    EXPECT_TRUE(drink_->set_text("Ein Glas_trinken"));  // unchanged: no news
    finished = true;
  });
  ASSERT_TRUE(pump_until([&] { return finished && desktop_.signals.size() >= 3; }));
  // Joined only after the pumping: with the join first, nothing would run the tasks that the
  // thread hands to the loop.
  reminder.join();
  // Three signals are enough to end the wait above; this extra time lets an unwanted fourth one
  // arrive and fail the comparison.
  pump_until([] { return false; }, 200ms);

  // The first relabel gives two signals, the tooltip one and the repeated label none. A single
  // underscore in a dbusmenu label marks the access key, so a literal one is sent doubled, while
  // text() still returns the label as it was set.
  EXPECT_EQ(desktop_.signals, (std::vector<std::string>{
                                  "ItemsPropertiesUpdated ([(1, {'label': <'Ein Glas__trinken'>})], [])",
                                  "LayoutUpdated (2, 0)",
                                  "NewToolTip ()",
                              }));
  EXPECT_EQ(desktop_.menu_labels().at(0), "Ein Glas__trinken");
}

TEST_F(TrayTest, AWatcherThatAppearsLaterGetsTheItem) {
  build_tray();
  // Gives the host time to look for a watcher and find none before the test brings one up.
  pump_until([] { return false; }, 100ms);
  EXPECT_TRUE(desktop_.registered.empty());

  desktop_.start_watcher();
  ASSERT_TRUE(pump_until([&] { return desktop_.registered.size() == 1; }));
  desktop_.stop_watcher();
  desktop_.start_watcher();  // the panel restarted
  ASSERT_TRUE(pump_until([&] { return desktop_.registered.size() == 2; }));
  // The item must register again under the same bus name, or a restarted panel would lose it.
  EXPECT_EQ(desktop_.registered[0], desktop_.registered[1]);
}

// The test plays an XEmbed system tray: it owns the tray selection and waits for the dock request.
TEST_F(TrayTest, WithoutAWatcherTheIconDocksInTheXEmbedTray) {
  if (std::getenv("DISPLAY") == nullptr || !gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "needs an X display";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  // The window is never shown; it only owns the selection and receives the dock request. Messages
  // sent to it without an event mask reach the client that created it, so no events need to be
  // selected.
  const Window manager = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  // The selection is named after the screen, for example _NET_SYSTEM_TRAY_S0 for screen 0.
  const Atom selection = XInternAtom(display, ("_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display))).c_str(), False);
  const Atom opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
  XSetSelectionOwner(display, selection, manager, CurrentTime);
  // The host uses another X connection, so the server must have handled the change of owner before
  // the host looks for a tray.
  XSync(display, False);

  build_tray();
  bool dock_requested = false;
  EXPECT_TRUE(pump_until([&] {
    // This connection is not attached to the GLib loop, so the condition reads its events itself
    // at every check.
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      // In the tray protocol data.l[0] is a timestamp and data.l[1] the opcode, where 0 asks to
      // dock.
      if (event.type == ClientMessage && event.xclient.message_type == opcode && event.xclient.data.l[1] == 0)
        dock_requested = true;  // SYSTEM_TRAY_REQUEST_DOCK
    }
    return dock_requested;
  }));
  EXPECT_TRUE(tray_->set_tooltip("Hydrel · 2/8"));
  EXPECT_TRUE(drink_->set_text("Log"));
  // The icon goes while its tray manager still exists. TearDown later resets the same pointers
  // again, which does nothing on empty ones.
  tray_.reset();
  host_.reset();
  XDestroyWindow(display, manager);
  XCloseDisplay(display);
}

TEST_F(TrayTest, TheBuildRefusesWhatItCannotShow) {
  shell::TrayBuilder malformed;
  malformed.id = "bad";
  // A 4 x 4 image at 4 bytes per pixel needs 64 bytes; 3 cannot fill it, so the build must refuse
  // instead of reading past the end.
  malformed.icon = shell::Image{4, 4, std::vector<std::uint8_t>(3)};
  EXPECT_FALSE(host_->tray_build(malformed));

  // Takes the id "hydrel" first, so that the second build below meets one already in use.
  build_tray();
  shell::TrayBuilder again;
  again.id = "hydrel";
  EXPECT_FALSE(host_->tray_build(again)) << "a second icon with the same id";
}

}  // namespace
