#pragma once
// A GTK shell built from Hydrel's configuration with a small test dispatcher, and helpers that
// run probes (tests/shell/page_probes.js) inside its pages while pumping the main loop.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "gtk_app.h"
#include "web_window.h"

namespace shell_test {

// Commands: "echo" answers its arguments, "fail" rejects with "it failed", "emit" sends
// test:event with {"n": 1} to every page and then answers null, "from_worker" answers {"n": n}
// on a worker thread (args {"n", "how"}: resolve, reject with "no <n>", text, twice (resolve,
// then reject) or none).
bool test_dispatcher(shell::App& app, const shell::CommandCall& call, std::shared_ptr<shell::CommandReply> reply);

std::unique_ptr<shell::gtk::GtkApp> build_test_app();

// Pumps the default main context until `done` holds or the time is up; returns `done()`.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Runs a probe with string arguments in the window's page; its JSON result, or null on failure.
nlohmann::json probe(shell::gtk::WebWindow& window, const std::string& name,
                     const std::map<std::string, std::string>& args = {});

// Builds a window from the configuration entry with `label` and waits until its page has the bridge.
std::shared_ptr<shell::gtk::WebWindow> open_window(shell::gtk::GtkApp& app, const std::string& label);

class ShellTest : public testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  static shell::gtk::GtkApp& app() { return *app_; }
  static shell::gtk::WebWindow& main_window() { return *main_; }
  static shell::gtk::WebWindow& reminder_window() { return *reminder_; }

 private:
  static std::unique_ptr<shell::gtk::GtkApp> app_;
  static std::shared_ptr<shell::gtk::WebWindow> main_;
  static std::shared_ptr<shell::gtk::WebWindow> reminder_;
};

}  // namespace shell_test
