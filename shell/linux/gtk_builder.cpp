// The builder of the GTK shell: facilities in the order of registration, then the toolkit.
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "gtk_app.h"
#include "platform/fatal.h"
#include "platform/paths.h"
#include "shell/builder.h"
#include "single_instance.h"

namespace shell {
namespace {

// Each facility has its own type so that build can tell the entries of one ordered list apart.
struct SingleInstance {
  SecondInstanceCallback callback;
};
struct Autostart {
  std::vector<std::string> launcher_args;
};

// Only records what is registered; nothing takes effect before build. Registering a callback again
// replaces the earlier one, while facilities add up in the list.
class GtkBuilder final : public Builder {
 public:
  void single_instance(SecondInstanceCallback callback) override {
    facilities_.emplace_back(SingleInstance{std::move(callback)});
  }
  void autostart(std::vector<std::string> launcher_args) override {
    facilities_.emplace_back(Autostart{std::move(launcher_args)});
  }
  void setup(SetupCallback callback) override { setup_ = std::move(callback); }
  void command_dispatcher(CommandDispatcher dispatcher) override { dispatcher_ = std::move(dispatcher); }
  void window_event_handler(WindowEventHandler handler) override { window_handler_ = std::move(handler); }

  platform::Result<std::unique_ptr<App>> build(AppContext context) override {
    auto app = std::make_unique<gtk::GtkApp>(std::move(context));
    for (auto& facility : facilities_) {
      if (auto* single = std::get_if<SingleInstance>(&facility)) {
        // The hand-off callback keeps this plain pointer. It stays valid when the unique_ptr is
        // moved out at the end of build, because the app object itself does not move.
        gtk::GtkApp* target = app.get();
        // There are three outcomes: an error is printed and the start goes on, false ends this
        // process, and true goes on as the single instance.
        auto acquired = gtk::single_instance_acquire(
            target->context().identifier,
            [target, callback = single->callback](std::vector<std::string> args, std::string cwd) {
              if (callback) callback(*target, args, cwd);
            });
        if (!acquired) {
          // Without the hand-off a second start runs beside this one; still better than none.
          std::fprintf(stderr, "%s: no single-instance hand-off: %s\n", app->context().product_name.c_str(),
                       acquired.error().c_str());
        } else if (!*acquired) {
          // Another instance runs and has been told: this start ends before building anything.
          std::fflush(nullptr);
          // _Exit skips destructors and exit handlers, including the usual flush of stdio, so the
          // flush is done by hand just before.
          std::_Exit(0);
        }
      } else if (auto* start = std::get_if<Autostart>(&facility)) {
        auto program = platform::current_exe();
        // Unlike a failed hand-off this ends the build, because the autostart configuration needs
        // a program path.
        if (!program) return std::unexpected(program.error());
        app->set_autostart(AutostartConfig{app->context().product_name, *program, start->launcher_args});
      }
    }
    // The callbacks must be in place before run, whose first event already builds windows and
    // calls the setup hook.
    app->set_setup(setup_);
    app->set_dispatcher(dispatcher_);
    app->set_window_event_handler(window_handler_);
    if (auto started = app->start_toolkit(); !started) return std::unexpected(started.error());
    return std::unique_ptr<App>(std::move(app));
  }

 private:
  std::vector<std::variant<SingleInstance, Autostart>> facilities_;
  SetupCallback setup_;
  CommandDispatcher dispatcher_;
  WindowEventHandler window_handler_;
};

}  // namespace

std::unique_ptr<Builder> make_builder() { return std::make_unique<GtkBuilder>(); }

int app_run(App& app) {
  // The cast gives null for an App of another class, which has no loop that could be run here.
  auto* gtk_app = dynamic_cast<gtk::GtkApp*>(&app);
  if (!gtk_app) platform::fatal_stop("app_run: the application was not built by the GTK shell");
  return gtk_app->run();
}

}  // namespace shell
