// window.__SHELL__ in a real page: commands, events, the capability checks and the refusal of
// everything that does not come from the program's own pages.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "app_context.h"
#include "platform/paths.h"
#include "platform/trusted_path.h"
#include "page_bridge.h"
#include "permissions.h"
#include "shell_fixture.h"

namespace {

using nlohmann::json;
using shell_test::probe;

// Drives real pages through probe(), which names an action for the page to run and returns its
// outcome as JSON; a command's outcome holds either a value or an error. Two tests go below the
// page: one asks check_permission() about each window and operation, the other hands messages
// straight to route_page_call() with a reply that records its answer. Events gather in a page once
// recording starts, so within a test the order of the steps decides what is expected.
class BridgeTest : public shell_test::ShellTest {};

TEST_F(BridgeTest, CommandsResolveRejectOrAreNotFound) {
  EXPECT_EQ(probe(main_window(), "invoke", {{"command", "echo"}, {"args", R"({"minutes":10})"}}),
            json({{"value", {{"minutes", 10}}}}));
  EXPECT_EQ(probe(main_window(), "invoke", {{"command", "fail"}, {"args", "{}"}}), json({{"error", "it failed"}}));
  // Command names are case-sensitive: echo exists, Echo does not.
  EXPECT_EQ(probe(reminder_window(), "invoke", {{"command", "Echo"}, {"args", "{}"}}),
            json({{"error", "Command Echo not found"}}));
  // A text that JSON cannot carry (a lone surrogate) is the argument's fault, not the caller's.
  auto lone = probe(main_window(), "invoke", {{"command", "echo"}, {"args", R"({"minutes":1,"settings":"\ud800"})"}});
  // The escape is plain text inside args, so the message that carries it stays valid JSON and the
  // lone surrogate appears only when that text is parsed.
  ASSERT_TRUE(lone.contains("error")) << lone;
  EXPECT_TRUE(lone["error"].get<std::string>().starts_with("invalid args `settings` for command `echo`: "))
      << lone["error"];
}

TEST_F(BridgeTest, CallsAnsweredOnWorkerThreadsGetTheirOwnAnswerWhenTheLoopLetsGoLast) {
  // Each call must get its own answer back, so a single swap among the 10000 makes wrong non-zero.
  auto outcome = probe(main_window(), "invoke_many_from_workers", {{"count", "10000"}});
  EXPECT_EQ(outcome, json({{"calls", 10000}, {"wrong", 0}, {"first", json::array()}}));
}

TEST_F(BridgeTest, EventsReachTheirWindowsBeforeTheAnswerOfTheCommandThatSentThem) {
  // Recording must be on in both pages before the command emits, or the counts below would miss
  // its event.
  ASSERT_EQ(probe(main_window(), "record_events", {{"event", "test:event"}}), true);
  ASSERT_EQ(probe(reminder_window(), "record_events", {{"event", "test:event"}}), true);
  // The count is 1 only if the event has arrived by the time the command's answer does.
  EXPECT_EQ(probe(main_window(), "invoke_and_count_events", {{"command", "emit"}}), 1);

  // From another thread, to one window only.
  std::thread([&] { EXPECT_TRUE(app().emit_to_window("reminder", "test:event", R"("only")")); }).join();
  // Delivery needs this thread's loop to run, so the test pumps until the reminder holds two
  // events: {"n":1} from the command and then "only". The main window must stay at one.
  ASSERT_TRUE(shell_test::pump_until([&] { return probe(reminder_window(), "events").size() == 2; }));
  EXPECT_EQ(probe(reminder_window(), "events"), json::parse(R"([{"n":1},"only"])"));
  EXPECT_EQ(probe(main_window(), "events"), json::parse(R"([{"n":1}])"));

  // Answers and events reach the page as sent, members in their order.
  ASSERT_EQ(probe(main_window(), "record_events", {{"event", "test:ordered"}}), true);
  // The page reports member names as arrays because nlohmann::json sorts object keys, so comparing
  // objects would hide a changed order such as a before b.
  EXPECT_EQ(probe(main_window(), "invoke_keys", {{"command", "ordered"}}),
            json::parse(R"({"answer":[["b","a"],["d","c"]],"events":[[["b","a"],["d","c"]]]})"));

  // An event name with a space and a payload that is not JSON are both refused at the call.
  EXPECT_FALSE(app().emit_to_all("test event", "null"));
  EXPECT_FALSE(app().emit_to_all("test:event", "not json"));
}

TEST(Permissions, HydrelsWindowsMayDoWhatTheirCapabilityGrantsAndNothingElse) {
  // The table is checked against the program's real context, so a change to its capabilities must
  // be matched here. The two windows differ in window.setShape, which only the reminder may use,
  // and an unknown window gets nothing, not even event.listen.
  auto context = hydrel_config::build_app_context({});
  struct Case {
    const char* window;
    const char* operation;
    bool allowed;
  } cases[] = {
      {"main", "event.listen", true},          {"reminder", "event.listen", true},
      {"main", "window.hide", true},           {"reminder", "window.minimize", true},
      {"main", "window.startDragging", true},  {"reminder", "autostart.isEnabled", true},
      {"main", "autostart.enable", true},      {"main", "autostart.disable", true},
      {"main", "window.close", false},         {"reminder", "window.close", false},
      {"other", "event.listen", false},        {"other", "window.hide", false},
      {"main", "window.setTitle", false},      {"reminder", "window.setShape", true},
      {"main", "window.setShape", false},
  };
  for (const auto& c : cases) {
    auto verdict = shell::check_permission(context.capabilities, c.window, c.operation);
    EXPECT_EQ(verdict.has_value(), c.allowed) << c.window << " " << c.operation;
    if (!verdict) {
      // A refusal must name the operation, so that the page's error tells which call was denied.
      EXPECT_NE(verdict.error().find(c.operation), std::string::npos) << verdict.error();
    }
  }
}

TEST_F(BridgeTest, ShellOperationsOutsideTheCapabilityAreRefusedByName) {
  auto close = probe(main_window(), "shell_op", {{"op", "window.close"}});
  ASSERT_TRUE(close.contains("error")) << close;
  EXPECT_NE(close["error"].get<std::string>().find("window.close"), std::string::npos);
  // The refused close must have had no effect, not merely have returned an error.
  EXPECT_TRUE(main_window().alive());

  EXPECT_EQ(probe(main_window(), "shell_op", {{"op", "autostart.isEnabled"}}), json({{"value", false}}));
  // Start at log-on is set up only for a program in a folder no other user can change: the test
  // program's folder is wherever the build tree lies.
  const auto folder = platform::current_exe()->parent_path();
  // Both branches check the state after the attempt: with a trusted folder enable gives null and
  // isEnabled turns true; otherwise enable passes on the check's own error and isEnabled stays
  // false.
  if (auto trusted = platform::check_trusted_path(folder); trusted) {
    EXPECT_EQ(probe(main_window(), "shell_op", {{"op", "autostart.enable"}}), json({{"value", nullptr}}));
    EXPECT_EQ(probe(main_window(), "shell_op", {{"op", "autostart.isEnabled"}}), json({{"value", true}}));
  } else {
    EXPECT_EQ(probe(main_window(), "shell_op", {{"op", "autostart.enable"}}), json({{"error", trusted.error()}}));
    EXPECT_EQ(probe(main_window(), "shell_op", {{"op", "autostart.isEnabled"}}), json({{"value", false}}));
  }
  // Disabling succeeds in either case, even when nothing was enabled, and leaves the start entry
  // off for later tests.
  EXPECT_EQ(probe(main_window(), "shell_op", {{"op", "autostart.disable"}}), json({{"value", nullptr}}));

  // Dragging needs the primary button held on the page.
  EXPECT_TRUE(probe(main_window(), "shell_op", {{"op", "window.startDragging"}}).contains("error"));
}

// Two optionals keep three outcomes apart: resolved, rejected and never answered.
struct RecordingReply : shell::CommandReply {
  std::optional<json> value;
  std::optional<std::string> error;
  void resolve(const json& v) override { value = v; }
  void reject(const std::string& e) override { error = e; }
};

TEST_F(BridgeTest, CallsFromElsewhereThanTheBridgeOfTheProgramsPagesAreRefused) {
  // The first three cases carry the right token but come from a wrong page, so the token alone
  // must not be enough. The next two come from the right page with no token or a wrong one. The
  // address localhost.evil would pass a check that compared only the start of the origin.
  const std::string token = app().bridge_token();
  struct Case {
    const char* page;
    json message;
  } cases[] = {
      {"http://127.0.0.1/", {{"op", "invoke"}, {"command", "echo"}, {"token", token}}},
      {"data:text/html,x", {{"op", "invoke"}, {"command", "echo"}, {"token", token}}},
      {"hydrel-app://localhost.evil/index.html", {{"op", "invoke"}, {"command", "echo"}, {"token", token}}},
      {"hydrel-app://localhost/index.html", {{"op", "invoke"}, {"command", "echo"}}},
      {"hydrel-app://localhost/index.html", {{"op", "invoke"}, {"command", "echo"}, {"token", "guess"}}},
      {"hydrel-app://localhost/index.html", "not an object"},
  };
  for (const auto& c : cases) {
    auto reply = std::make_shared<RecordingReply>();
    // The loop is not pumped after this call, so the refusal must reach the reply before it
    // returns.
    shell::gtk::route_page_call(main_window(), c.page, c.message, reply);
    EXPECT_FALSE(reply->value) << c.page << " " << c.message;
    // A call dropped in silence fails here, since its page would wait for an answer forever.
    EXPECT_TRUE(reply->error) << c.page << " " << c.message;
  }

  // A frame that is refused its load reports nothing; one that loads must be refused its call.
  auto frame = probe(main_window(), "call_from_sandboxed_frame");
  ASSERT_TRUE(frame.is_string()) << frame;
  // Every string passes except those that begin with "answer" or "has", so a frame that never
  // loaded passes too.
  EXPECT_FALSE(frame.get<std::string>().starts_with("answer")) << frame;
  EXPECT_FALSE(frame.get<std::string>().starts_with("has")) << frame;
}

TEST_F(BridgeTest, PagesCannotLeaveTheProgramsOriginNorOpenWindows) {
  for (const char* url : {"data:text/html,<p>foreign</p>", "http://127.0.0.1:9/", "about:blank"}) {
    probe(reminder_window(), "navigate", {{"url", url}});
    // The condition is never true, so this simply runs the loop for 300 ms, giving a navigation
    // time to take effect before the address is read.
    shell_test::pump_until([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_STREQ(webkit_web_view_get_uri(reminder_window().web_view()), "hydrel-app://localhost/index.html?view=reminder")
        << url;
  }
  EXPECT_EQ(probe(main_window(), "open_window", {{"url", "hydrel-app://localhost/index.html"}}), true);
  // The address asked for is the program's own, so its origin is no ground for refusal; the name
  // main must still lead to the same window object.
  EXPECT_EQ(app().find_window("main").get(), &main_window());
}

}  // namespace
