/*
 * Runs one GTK shell per test suite and drives its web pages from the test thread. Opening a
 * window or running a probe starts asynchronous work, then spins pump_until on the default main
 * context until the awaited condition holds. Pages call into test_dispatcher, which picks its
 * answer by command name; probe goes the other way and runs a named snippet of page_probes.js
 * inside a page. The app and its windows are static, so the tests of a suite see each other's
 * changes to them.
 */
#include "shell_fixture.h"

#include <webkit2/webkit2.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "app_context.h"
#include "platform/fatal.h"
#include "shell/builder.h"

namespace shell_test {

using nlohmann::json;
using namespace std::chrono;

std::unique_ptr<shell::gtk::GtkApp> ShellTest::app_;
std::shared_ptr<shell::gtk::WebWindow> ShellTest::main_;
std::shared_ptr<shell::gtk::WebWindow> ShellTest::reminder_;

namespace {

// Answered on a worker thread as `how` says, while this (loop) thread keeps its share of the
// call until the worker has let go: the loop thread is the last owner, and it lets go before
// the answer the worker handed to the loop has run.
void answer_from_worker(const nlohmann::json& args, std::shared_ptr<shell::CommandReply> reply) {
  const int n = args.value("n", -1);
  // A missing "how" becomes an empty string, which matches no branch below: the worker then lets
  // go without answering.
  const std::string how = args.value("how", "");
  std::thread([reply, n, how] {
    if (how == "resolve" || how == "twice") reply->resolve(nlohmann::json{{"n", n}});
    if (how == "twice") reply->reject("answered twice");
    if (how == "reject") reply->reject("no " + std::to_string(n));
    if (how == "text") reply->resolve_text(R"({"n":)" + std::to_string(n) + "}");
  }).join();
}

}  // namespace

bool test_dispatcher(shell::App& app, const shell::CommandCall& call, std::shared_ptr<shell::CommandReply> reply) {
  if (call.name == "echo") {
    reply->resolve(call.args);
  } else if (call.name == "fail") {
    reply->reject("it failed");
  } else if (call.name == "emit") {
    (void)app.emit_to_all("test:event", R"({"n":1})");
    reply->resolve(nullptr);
  } else if (call.name == "ordered") {
    (void)app.emit_to_all("test:ordered", R"({"b":1,"a":{"d":2,"c":3}})");
    // Sent as text to keep the key order: a json object sorts its keys and would give
    // {"a":{"c":3,"d":2},"b":1}.
    reply->resolve_text(R"({"b":1,"a":{"d":2,"c":3}})");
  } else if (call.name == "from_worker") {
    answer_from_worker(call.args, std::move(reply));
  } else {
    // The reply stays unanswered; false reports that the name is not handled here.
    return false;
  }
  return true;
}

std::unique_ptr<shell::gtk::GtkApp> build_test_app() {
  auto builder = shell::make_builder();
  builder->autostart({"--background"});
  builder->command_dispatcher(test_dispatcher);
  auto built = builder->build(hydrel_config::build_app_context(hydrel_config::hydrel_page_assets()));
  if (!built) platform::fatal_stop("test shell: " + built.error());
  // unique_ptr has no downcast, so ownership is released and wrapped again. The cast is unchecked
  // and relies on the builder making a GtkApp.
  return std::unique_ptr<shell::gtk::GtkApp>(static_cast<shell::gtk::GtkApp*>(built->release()));
}

bool pump_until(const std::function<bool()>& done, milliseconds timeout) {
  auto deadline = steady_clock::now() + timeout;
  // The condition is tested before the deadline, so one that already holds succeeds even with a
  // zero timeout. It may pump the loop itself, as open_window does through probe.
  while (!done()) {
    if (steady_clock::now() > deadline) return false;
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    if (!done()) g_usleep(2000);
  }
  return true;
}

namespace {

const std::map<std::string, std::string>& probes() {
  static const auto table = [] {
    std::ifstream in(HYDREL_SOURCE_DIR "/tests/shell/page_probes.js");
    std::map<std::string, std::string> out;
    std::string line, name;
    while (std::getline(in, line)) {
      if (line.starts_with("// @probe ")) {
        // The marker is 10 characters long, so "// @probe shell_ready" gives "shell_ready". Lines
        // up to the next marker form the body; lines before the first marker are dropped.
        name = line.substr(10);
        continue;
      }
      if (!name.empty()) out[name] += line + "\n";
    }
    return out;
  }();
  return table;
}

}  // namespace

json probe(shell::gtk::WebWindow& window, const std::string& name, const std::map<std::string, std::string>& args) {
  auto body = probes().find(name);
  if (body == probes().end()) {
    ADD_FAILURE() << "no probe " << name;
    return nullptr;
  }
  GVariantBuilder variables;
  g_variant_builder_init(&variables, G_VARIANT_TYPE("a{sv}"));
  for (const auto& [key, value] : args)
    g_variant_builder_add(&variables, "{sv}", key.c_str(), g_variant_new_string(value.c_str()));

  struct Outcome {
    bool finished = false;
    json value;
  } outcome;
  webkit_web_view_call_async_javascript_function(
      window.web_view(), body->second.c_str(), -1, g_variant_builder_end(&variables), nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        auto& out = *static_cast<Outcome*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (value) {
          char* text = jsc_value_to_json(value, 0);
          // Parsing without exceptions keeps bad JSON from throwing through GLib's C frames. A
          // value with no JSON form, such as undefined, becomes null.
          out.value = text ? json::parse(text, nullptr, false) : json();
          g_free(text);
          g_object_unref(value);
        } else {
          // A script error is returned as an object, so callers that compare with an expected
          // value see a mismatch.
          out.value = json{{"probeError", error ? error->message : "unknown"}};
          g_clear_error(&error);
        }
        out.finished = true;
      },
      &outcome);
  if (!pump_until([&] { return outcome.finished; })) ADD_FAILURE() << "probe " << name << " did not finish";
  return outcome.value;
}

std::shared_ptr<shell::gtk::WebWindow> open_window(shell::gtk::GtkApp& app, const std::string& label) {
  for (const auto& config : app.context().windows) {
    if (config.label != label) continue;
    auto built = app.window_build_from_config(config);
    if (!built) {
      ADD_FAILURE() << built.error();
      return nullptr;
    }
    auto window = std::static_pointer_cast<shell::gtk::WebWindow>(*built);
    bool ready = pump_until([&] {
      // Loading is checked first, so the probe runs only in a page that has finished. A probeError
      // object is not equal to true, so polling goes on.
      return !webkit_web_view_is_loading(window->web_view()) && probe(*window, "shell_ready") == true;
    });
    if (!ready) ADD_FAILURE() << "the page of " << label << " did not load";
    return window;
  }
  ADD_FAILURE() << "no window " << label << " in the configuration";
  return nullptr;
}

void ShellTest::SetUpTestSuite() {
  app_ = build_test_app();
  main_ = open_window(*app_, "main");
  reminder_ = open_window(*app_, "reminder");
}

void ShellTest::TearDownTestSuite() {
  // The windows are released before the app that built them.
  main_.reset();
  reminder_.reset();
  app_.reset();
  // The condition never holds, so this just runs the loop for 50 ms and lets work queued by the
  // teardown finish.
  pump_until([] { return false; }, milliseconds(50));
}

}  // namespace shell_test
