/*
 * Puts one web view in a GTK window and runs its life on the loop thread. The create function
 * builds window, bridge and view, connects the signals and only then loads the page. Signals
 * arrive in the free functions at the end, which hand closing, focus, button and crash news back
 * to the WebWindow. Methods open to other threads go through act, on_event or current_monitor,
 * which carry the work to the loop. A null window_ marks a closed window, so code that touches GTK
 * checks it first.
 */
#include "web_window.h"

#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <webkit2/webkit2.h>
#undef Status  // Xlib's, in the way of ours

#include <chrono>
#include <cmath>

#include "asset_scheme.h"
#include "gobject_ptr.h"
#include "gtk_app.h"
#include "monitors.h"
#include "page_bridge.h"
#include "window_shape.h"

namespace shell::gtk {
namespace {

GdkRGBA to_gdk(const Rgba& c) { return {c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0}; }

// Runs as a "realize" handler because the GdkWindow it changes does not exist before then. The
// data is the window's own config_, so that object has to outlive the connection.
void apply_functions(GtkWidget* widget, gpointer data) {
  const auto& config = *static_cast<const WindowConfig*>(data);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  // Zero frame extents tell the compositor that the window draws its own edges, so it adds no
  // shadow; without them an undecorated window gets the compositor's usual one.
  if (!config.shadow) gdk_window_set_shadow_width(gdk, 0, 0, 0, 0);
  // Moving is granted whatever the config says; the other bits are added one by one. A window that
  // is only resizable and closable ends with MOVE, RESIZE and CLOSE.
  int functions = GDK_FUNC_MOVE;
  if (config.resizable) functions |= GDK_FUNC_RESIZE;
  if (config.minimizable) functions |= GDK_FUNC_MINIMIZE;
  if (config.maximizable) functions |= GDK_FUNC_MAXIMIZE;
  if (config.closable) functions |= GDK_FUNC_CLOSE;
  gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
}

// The logical top-left that centres a window of this size on the primary monitor's work area.
std::optional<std::pair<int, int>> centred_origin(double width, double height) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  // A display may name no primary monitor; the first one listed then stands in. With no monitor at
  // all the caller gets nullopt and leaves the placing to GTK.
  if (!monitor && display && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  // The work area's own origin is added, so panels are respected: an area at (0, 27) of 1920x1053
  // and an 800x600 window give x = 560 and y = 27 + 226 = 253.
  return std::pair{area.x + static_cast<int>((area.width - width) / 2), area.y + static_cast<int>((area.height - height) / 2)};
}

// Focus-stealing prevention weighs the request's time. A start that brought a startup id lent
// the display its launch time; without one, the X server's current time stands for "now", as
// no time at all may be refused.
void present(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk && GDK_IS_X11_WINDOW(gdk) && !gdk_x11_display_get_startup_notification_id(gdk_window_get_display(gdk)))
    gtk_window_present_with_time(window, gdk_x11_get_server_time(gdk));
  else
    gtk_window_present(window);
}

// A null view is accepted, so a delayed reload that finds the window already closed does nothing.
void load_page(WebKitWebView* view, const std::string& url) {
  if (view) webkit_web_view_load_uri(view, app_url(url).c_str());
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
void on_destroy(GtkWidget*, gpointer data);
gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data);
gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer data);
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer);
// Returning null gives the page no new view, so a script's attempt to open a window yields none.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data);

}  // namespace

WebWindow::WebWindow(GtkApp& app, WindowConfig config)
    : app_(app), loop_(app.loop_queue()), config_(std::move(config)) {}

WebWindow::~WebWindow() { destroy(); }

platform::Result<std::shared_ptr<WebWindow>> WebWindow::create(GtkApp& app, const WindowConfig& config,
                                                               WebKitWebView* related, bool automation) {
  // The constructor is private, so make_shared cannot reach it. The object must be held by a
  // shared_ptr from the start, since act, on_event and the crash timer use weak_from_this.
  std::shared_ptr<WebWindow> self(new WebWindow(app, config));
  const WindowConfig& c = self->config_;

  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // This reference is separate from the one GTK holds on a toplevel, and keeps window_ valid
  // through GTK's own destruction until forget_widgets drops it.
  self->window_ = GTK_WINDOW(g_object_ref(widget));
  GtkWindow* window = self->window_;
  gtk_window_set_title(window, c.title.c_str());
  gtk_window_set_decorated(window, c.decorations);
  gtk_window_set_resizable(window, c.resizable);
  gtk_window_set_deletable(window, c.closable);
  gtk_window_set_skip_taskbar_hint(window, c.skip_taskbar);
  gtk_window_set_keep_above(window, c.always_on_top);
  gtk_window_set_focus_on_map(window, c.focus);
  gtk_window_set_accept_focus(window, c.focusable);
  const int width = static_cast<int>(std::lround(c.width));
  const int height = static_cast<int>(std::lround(c.height));
  gtk_window_set_default_size(window, width, height);
  if (GdkPixbuf* icon = app.window_icon_pixbuf()) gtk_window_set_icon(window, icon);
  // The visual has to be chosen before the window is realized. Being app-paintable keeps GTK from
  // filling the window with the theme's background, which would hide the transparency.
  if (c.transparent) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget)))
      gtk_widget_set_visual(widget, visual);
    gtk_widget_set_app_paintable(widget, TRUE);
  }
  if (c.center) {
    if (auto origin = centred_origin(c.width, c.height))
      gtk_window_move(window, origin->first, origin->second);
    else
      gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
  // Passes the address of the config_ copy inside the object, not of the caller's config, which
  // may be gone when the window is realized.
  g_signal_connect(widget, "realize", G_CALLBACK(apply_functions), const_cast<WindowConfig*>(&self->config_));

  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  // The bridge goes onto the content manager before the view exists, so it is in place for the
  // first page.
  install_bridge(content.get(), self.get());
  // These properties can only be given at construction. A related view brings its own web context
  // along, so the app's context is named only when there is none.
  GObject* view_object =
      related ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                      content.get(), "is-controlled-by-automation", automation, nullptr))
              : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context(), "user-content-manager",
                                      content.get(), "is-controlled-by-automation", automation, nullptr));
  self->view_ = WEBKIT_WEB_VIEW(view_object);
  // The pages are small and local: painted in software they look the same, and the web
  // process needs no GL compositor (tens of MB less, and far less CPU while they animate).
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(self->view_),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = GTK_WIDGET(self->view_);
  // A window that cannot be resized takes its child's requested size.
  gtk_widget_set_size_request(view, width, height);
  if (c.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(self->view_, &clear);
  } else if (c.background_color) {
    GdkRGBA colour = to_gdk(*c.background_color);
    webkit_web_view_set_background_color(self->view_, &colour);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  // Showing a toplevel does not show its children, so the view is shown here and the window alone
  // decides what is visible.
  gtk_widget_show(view);
  // Connected before the first load, so the navigation policy and the crash handler already cover
  // it.
  self->connect_signals();

  load_page(self->view_, c.url);
  // A window configured as hidden still loads its page, and a later show() only has to map it.
  if (c.visible) gtk_widget_show(widget);
  return self;
}

// The handlers get a plain pointer that keeps nothing alive; forget_widgets disconnects them by
// that same pointer. The two policy handlers need no state and get null.
void WebWindow::connect_signals() {
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(on_button), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
}

void WebWindow::reload_after_crash() {
  // The page comes back whole: it fetches its snapshot again as on any load. A page that keeps
  // ending its process is loaded again only every few seconds, not in a busy loop.
  constexpr auto kPause = std::chrono::seconds(5);
  const auto now = std::chrono::steady_clock::now();
  const bool again_soon = last_crash_ && now - *last_crash_ < kPause;
  // Noted for every crash, so the pause counts from the latest one. Crashes at 0 s, 3 s and 9 s
  // load the page at 0 s, at 8 s (3 + 5) and at 9 s, as 9 - 3 is past the pause.
  last_crash_ = now;
  if (!again_soon) return load_page(view_, config_.url);
  g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(kPause.count()),
      [](gpointer data) -> gboolean {
        // The timer holds only a weak pointer: a pending reload neither keeps the window alive nor
        // touches a deleted one. The last callback frees the weak pointer once the source is
        // removed.
        if (auto self = static_cast<std::weak_ptr<WebWindow>*>(data)->lock()) load_page(self->view_, self->config_.url);
        return G_SOURCE_REMOVE;
      },
      new std::weak_ptr<WebWindow>(weak_from_this()),
      [](gpointer data) { delete static_cast<std::weak_ptr<WebWindow>*>(data); });
}

void WebWindow::deliver(const WindowEvent& event) {
  // A handler may add another; iterate over a copy.
  auto handlers = handlers_;
  // A handler added during this loop gets its first call with the next event.
  for (auto& handler : handlers) handler(event);
}

// Keeps the press only while it is held: a release clears it, whichever button it came from. The
// position is in root coordinates and the time is the event's own, as begin_move_drag wants them.
void WebWindow::record_press(bool pressed, int button, int x_root, int y_root, std::uint32_t time) {
  if (pressed)
    press_ = Press{button, x_root, y_root, time};
  else
    press_.reset();
}

// The path for a window that GTK has destroyed, after a close by the user for example. The widgets
// are forgotten first, so handlers of Destroyed already find alive() false. The app is told last,
// and nothing here touches the object after that.
void WebWindow::handle_destroyed() {
  forget_widgets();
  deliver(WindowEvent{WindowEventKind::Destroyed, {}});
  app_.window_destroyed(*this);
}

void WebWindow::forget_widgets() {
  if (!window_) return;
  // Disconnecting comes before the pointers are cleared and the reference dropped, as the unref
  // may free the window and its view with it.
  g_signal_handlers_disconnect_by_data(window_, this);
  if (view_) g_signal_handlers_disconnect_by_data(view_, this);
  GtkWindow* window = window_;
  window_ = nullptr;
  view_ = nullptr;
  g_object_unref(window);
}

// Closing from the program's side. The signals are cut before the widget is destroyed, so
// on_destroy does not run: no Destroyed event is delivered and the app is not called back. A
// second call does nothing. The destructor comes through here too, so the last reference to an
// open window must be dropped on the loop thread.
void WebWindow::destroy() {
  if (!window_) return;
  GtkWidget* widget = GTK_WIDGET(window_);
  forget_widgets();
  gtk_widget_destroy(widget);
}

// On the loop thread the operation runs at once and its status is returned. From another thread it
// is posted and success is returned before it has run; a window closed meanwhile drops it
// silently, and its own status is discarded. Operations must therefore capture by value, as the
// caller's locals may be gone.
platform::Status WebWindow::act(std::function<platform::Status(WebWindow&)> op) {
  if (loop_->on_loop_thread()) {
    if (!window_) return platform::fail("window " + config_.label + " is closed");
    return op(*this);
  }
  loop_->post([weak = weak_from_this(), op = std::move(op)] {
    if (auto self = weak.lock(); self && self->window_) (void)op(*self);
  });
  return {};
}

platform::Status WebWindow::show() {
  return act([](WebWindow& w) {
    gtk_widget_show(GTK_WIDGET(w.window_));
    return platform::Status{};
  });
}

platform::Status WebWindow::hide() {
  return act([](WebWindow& w) {
    gtk_widget_hide(GTK_WIDGET(w.window_));
    return platform::Status{};
  });
}

platform::Status WebWindow::unminimize() {
  return act([](WebWindow& w) {
    gtk_window_deiconify(w.window_);
    return platform::Status{};
  });
}

platform::Status WebWindow::set_focus() {
  return act([](WebWindow& w) {
    present(w.window_);
    return platform::Status{};
  });
}

platform::Status WebWindow::set_position(PhysicalPoint p) {
  return act([p](WebWindow& w) {
    // GTK places windows in logical pixels.
    auto monitor = w.current_monitor();
    // The scale comes from the window's monitor, or from the primary one while the window is not
    // realized and so is on none; failing both it stays 1.
    double scale = 1;
    if (monitor && *monitor) scale = (*monitor)->scale_factor;
    else if (auto primary = primary_monitor(); primary && *primary) scale = (*primary)->scale_factor;
    // Floor rather than a plain cast, which rounds towards zero: at scale 2, x = -3 becomes -2,
    // not -1, so positions left of or above the origin round the same way as the others.
    gtk_window_move(w.window_, static_cast<int>(std::floor(p.x / scale)), static_cast<int>(std::floor(p.y / scale)));
    return platform::Status{};
  });
}

platform::Status WebWindow::set_always_on_top(bool on_top) {
  return act([on_top](WebWindow& w) {
    gtk_window_set_keep_above(w.window_, on_top);
    return platform::Status{};
  });
}

platform::Result<std::optional<Monitor>> WebWindow::current_monitor() {
  // This failure is what the caller gets if the loop never runs the callable. The callable
  // captures by reference, which holds only because the call waits for it.
  platform::Result<std::optional<Monitor>> result = platform::fail("the event loop has ended");
  loop_->run_and_wait([&] {
    if (!window_) {
      result = platform::fail("window " + config_.label + " is closed");
      return;
    }
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk) : nullptr;
    // An unrealized window is no error: it succeeds with an empty optional.
    result = monitor ? std::optional<Monitor>(describe_monitor(monitor)) : std::nullopt;
  });
  return result;
}

void WebWindow::on_event(std::function<void(const WindowEvent&)> handler) {
  if (loop_->on_loop_thread()) {
    handlers_.push_back(std::move(handler));
    return;
  }
  // From another thread the handler is added later, so events delivered before the loop gets to it
  // are missed.
  loop_->post([weak = weak_from_this(), handler = std::move(handler)]() mutable {
    if (auto self = weak.lock()) self->handlers_.push_back(std::move(handler));
  });
}

platform::Status WebWindow::minimize() {
  if (!window_) return platform::fail("window " + config_.label + " is closed");
  gtk_window_iconify(window_);
  return {};
}

platform::Status WebWindow::request_close() {
  if (!window_) return platform::fail("window " + config_.label + " is closed");
  // Only asks: the delete event goes through on_delete, where a handler may refuse, so success
  // does not mean the window is closed.
  gtk_window_close(window_);
  return {};
}

platform::Status WebWindow::start_dragging() {
  if (!window_) return platform::fail("window " + config_.label + " is closed");
  if (!press_ || press_->button != GDK_BUTTON_PRIMARY) return platform::fail("startDragging needs the primary button held down");
  gtk_window_begin_move_drag(window_, press_->button, press_->x_root, press_->y_root, press_->time);
  // The window manager takes over the pointer for the move, so the release may never reach the
  // view. Forgetting the press here keeps a second call from starting a drag with a stale one.
  press_.reset();
  return {};
}

platform::Status WebWindow::set_shape(const nlohmann::json& rects) {
  if (!window_) return platform::fail("window " + config_.label + " is closed");
  auto parsed = parse_shape_rects(rects, webkit_web_view_get_zoom_level(view_));
  // A list that fails to parse leaves the earlier shape in force.
  if (!parsed) return platform::fail(parsed.error());
  set_window_shape(GTK_WIDGET(window_), std::move(*parsed));
  return {};
}

namespace {

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& self = *static_cast<WebWindow*>(data);
  bool refused = false;
  // The callback refers to a local variable, so a handler must refuse during the call and not keep
  // it for later. Returning true stops GTK's default, which is to destroy the window and so lead
  // to on_destroy.
  WindowEvent event{WindowEventKind::CloseRequested, [&refused] { refused = true; }};
  self.deliver(event);
  return refused;
}

void on_destroy(GtkWidget*, gpointer data) {
  static_cast<WebWindow*>(data)->handle_destroyed();
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<WebWindow*>(data)->deliver(WindowEvent{WindowEventKind::Focused, {}});
  return FALSE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // A response decision is another type, which the cast below would not fit. FALSE leaves it to
  // WebKit's default handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  // Pages never leave the program's own origin.
  if (uri && is_app_url(uri)) return FALSE;
  // Also reached when the action has no address to check, so an unknown target is refused.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  // A process ended through the API was stopped on purpose and is not brought back.
  if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) static_cast<WebWindow*>(data)->reload_after_crash();
}

gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer data) {
  static_cast<WebWindow*>(data)->record_press(event->type == GDK_BUTTON_PRESS, static_cast<int>(event->button),
                                              static_cast<int>(event->x_root), static_cast<int>(event->y_root),
                                              event->time);
  // FALSE lets the event go on to the page, whose script can then call startDragging with the
  // press already recorded.
  return FALSE;
}

}  // namespace

}  // namespace shell::gtk
