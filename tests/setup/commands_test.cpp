/*
 * Drives the installer's window commands as the user interface would, by name and JSON arguments,
 * and checks the one answer each gives. A test first puts a Session into the app with manage, then
 * sends commands through call and waits on the returned Answer. Apply does its work on another
 * thread, and the busy flag and progress stage it shares with the other commands are checked
 * during and after a run. The last tests cover the folder and install-location helpers directly,
 * without an app.
 */
#include "commands.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>

#include "fake_app.h"
#include "folder_picker.h"
#include "install.h"
#include "install_location.h"
#include "installer_home.h"
#include "installer_state.h"
#include "options.h"
#include "platform/registry.h"

namespace setup_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The one answer of a call, waited for.
class Answer final : public shell::CommandReply {
 public:
  // Both outcomes fulfil the same promise, so a second answer to one call throws instead of
  // passing unnoticed.
  void resolve(const json& value) override { promise_.set_value({true, value}); }
  void reject(const std::string& error) override { promise_.set_value({false, error}); }
  // Blocks until the command has answered and may be called once per Answer, because the future
  // gives up its value.
  std::pair<bool, json> get() { return future_.get(); }
  bool ready() { return future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

 private:
  // Must stay above the future, whose initializer already uses it.
  std::promise<std::pair<bool, json>> promise_;
  std::future<std::pair<bool, json>> future_ = promise_.get_future();
};

// Stands in for the folder dialog. The default choice is a success without a folder, which is what
// a cancelled dialog gives; tests set another before calling browse.
class DialogApp : public fakes::FakeApp {
 public:
  platform::Result<std::optional<std::string>> pick_folder_dialog(shell::Window&) override { return choice; }
  platform::Result<std::optional<std::string>> choice = std::optional<std::string>();
};

class CommandsTest : public InstallerHome {
 protected:
  void SetUp() override {
    InstallerHome::SetUp();
    // The flag is shared by the whole process, so one left set by an earlier test would make the
    // commands here answer "busy".
    setup::busy_flag().store(false);
    ASSERT_TRUE(app.window_build_from_config(app.context().windows.front()));
  }
  void manage(bool remove) { app.manage_state(std::make_shared<setup::Session>(folder(), remove)); }
  // Returns without waiting for the answer, so a test can act while a command is still running.
  // The Answer is shared with the command, which may finish it later from another thread.
  std::shared_ptr<Answer> call(const std::string& name, json args = json::object()) {
    auto answer = std::make_shared<Answer>();
    EXPECT_TRUE(setup::dispatch_installer_command(app, shell::CommandCall{name, std::move(args), "main"}, answer));
    return answer;
  }
  static json valid_options() {
    return {{"startup", false}, {"shortcut", true}, {"delay", 45}, {"goal", 8}, {"language", "en"}, {"erase", false}};
  }

  DialogApp app;
};

TEST_F(CommandsTest, ApplyRejectsABadArgumentBeforeTouchingTheBusyFlag) {
  manage(false);
  const std::string prefix = "invalid args `options` for command `apply`: ";
  json missing = valid_options();
  missing.erase("goal");
  json wrong = valid_options();
  wrong["startup"] = "yes";
  json big = valid_options();
  // One more than 4294967295, the largest 32-bit unsigned number.
  big["delay"] = 4294967296;
  json negative = valid_options();
  negative["goal"] = -1;
  // Each row breaks one thing in otherwise usable arguments, and the expected text names that
  // field or value.
  const std::pair<json, std::string> cases[] = {
      {json::object(), prefix + "command apply missing required key options"},
      {{{"options", missing}}, prefix + "missing field `goal`"},
      {{{"options", wrong}}, prefix + "invalid type: string \"yes\", expected a boolean"},
      {{{"options", big}}, prefix + "invalid value: integer `4294967296`, expected u32"},
      {{{"options", negative}}, prefix + "invalid value: integer `-1`, expected u32"},
      {{{"options", json::array({true, false, 45})}}, prefix + "invalid length 3, expected struct Options with 6 elements"},
      {{{"options", 3}}, prefix + "invalid type: integer `3`, expected struct Options"},
  };
  for (const auto& [args, error] : cases) {
    SCOPED_TRACE(args.dump());
    auto answer = call("apply", args);
    EXPECT_EQ(answer->get(), std::pair(false, json(error)));
    // The flag still clear and the stage still 0 show that the refusal came before any install
    // work.
    EXPECT_FALSE(setup::busy_flag().load());
    EXPECT_EQ(setup::progress_stage().load(), 0);
  }
  // The array form in the table's order is the same record.
  auto answer = call("apply", {{"options", json::array({false, true, 45, 8, "en", false})}});
  // By position the array reads startup false, shortcut true, delay 45, goal 8, language "en",
  // erase false; the shortcut is why a desktop entry must exist afterwards.
  EXPECT_EQ(answer->get(), std::pair(true, json(nullptr)));
  EXPECT_TRUE(fs::exists(desktop() / "Hydrel.desktop"));
}

TEST_F(CommandsTest, WhileApplyRunsASecondApplyOrBrowseIsBusyAndTheWindowCannotClose) {
  manage(false);
  // The first latch tells the test that the install has reached a known step, the second holds it
  // there. The checks in between therefore do not depend on timing.
  std::latch reached(1), release(1);
  setup::set_install_fault_for_testing([&](std::string_view step) -> platform::Status {
    // Waiting here blocks the thread that runs the install, so apply has to hand the work over and
    // return, or the test would never reach the release.
    if (step == "Hydrel") {
      reached.count_down();
      release.wait();
    }
    return {};
  });
  auto first = call("apply", {{"options", valid_options()}});
  reached.wait();
  EXPECT_EQ(call("apply", {{"options", valid_options()}})->get(), std::pair(false, json("busy")));
  EXPECT_EQ(call("browse")->get(), std::pair(false, json("busy")));
  // The stage can still be asked for during an install; it stands at 32 while the "Hydrel" step is
  // held.
  EXPECT_EQ(call("stage")->get().second, 32);
  bool refused = false;
  // The handler refuses a close by calling this function, which here only records the fact.
  shell::WindowEvent close{shell::WindowEventKind::CloseRequested, [&] { refused = true; }};
  setup::prevent_close_while_busy(app, *app.find_window("main"), close);
  EXPECT_TRUE(refused);

  release.count_down();
  // Waits for the install to end; from then on the same close event must go through.
  EXPECT_EQ(first->get(), std::pair(true, json(nullptr)));
  refused = false;
  setup::prevent_close_while_busy(app, *app.find_window("main"), close);
  EXPECT_FALSE(refused);
  EXPECT_EQ(call("stage")->get().second, 92);
}

TEST_F(CommandsTest, ApplyAnswersTheWorkersErrorAndKeepsTheLastStage) {
  manage(false);
  setup::set_install_fault_for_testing(
      [](std::string_view step) { return step == "rename" ? platform::Status(platform::fail("disk full")) : platform::Status{}; });
  EXPECT_EQ(call("apply", {{"options", valid_options()}})->get(), std::pair(false, json("disk full")));
  // A failure does not reset the stage: it stays at 92, the same number a finished install shows.
  EXPECT_EQ(call("stage")->get().second, 92);
  EXPECT_FALSE(setup::busy_flag().load());
}

TEST_F(CommandsTest, InitialReportsTheFolderTheModeAndTheStoredSettings) {
  manage(true);
  EXPECT_EQ(call("initial")->get().second, json({{"folder", folder().string()}, {"remove", true}, {"settings", nullptr}}));
  // The state file is read again at every call, so this change shows at once. Text that is not
  // JSON gives null settings, not a rejected call.
  write(state_file(), R"({"settings":4})");
  EXPECT_EQ(call("initial")->get().second["settings"], 4);
  write(state_file(), "not json");
  EXPECT_EQ(call("initial")->get().second["settings"], nullptr);
}

TEST_F(CommandsTest, AStateFileNestedTooDeepShowsNoSettingsAndInstallsNothing) {
  manage(false);
  // The brackets match, so only the depth of 200000 can make the parser give up.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  const std::pair<const char*, std::string> cases[] = {
      {"under settings", R"({"settings":)" + deep + "}"},
      {"under another member", R"({"history":)" + deep + R"(,"settings":{"goal":5}})"},
  };
  // In the second case the settings themselves are shallow, yet they are not shown, because the
  // file is refused as a whole.
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    write(state_file(), text);
    // Taken after the state file is written, so the comparison below catches anything apply adds,
    // removes or changes.
    const Tree before = tree();
    EXPECT_EQ(call("initial")->get().second["settings"], nullptr);
    EXPECT_EQ(call("apply", {{"options", valid_options()}})->get(), std::pair(false, json("recursion limit exceeded")));
    EXPECT_EQ(tree(), before);
  }
}

TEST_F(CommandsTest, BrowseStoresTheChosenFolderWithItsHydrelPartAndACancelKeepsIt) {
  manage(false);
  app.choice = std::optional<std::string>("/srv/apps");
  EXPECT_EQ(call("browse")->get(), std::pair(true, json("/srv/apps/Hydrel")));
  EXPECT_EQ(call("initial")->get().second["folder"], "/srv/apps/Hydrel");
  // A cancel resolves with null and leaves the stored folder alone, while a dialog that fails
  // rejects with its own text.
  app.choice = std::optional<std::string>();
  EXPECT_EQ(call("browse")->get(), std::pair(true, json(nullptr)));
  EXPECT_EQ(call("initial")->get().second["folder"], "/srv/apps/Hydrel");
  app.choice = platform::fail("no portal");
  EXPECT_EQ(call("browse")->get(), std::pair(false, json("no portal")));
}

TEST_F(CommandsTest, BrowseInUninstallModeIsBusyWithoutADialog) {
  manage(true);
  // Were the dialog opened, this text would come back in place of "busy".
  app.choice = platform::fail("a dialog was shown");
  EXPECT_EQ(call("browse")->get(), std::pair(false, json("busy")));
}

TEST_F(CommandsTest, LaunchNeedsAnInstallIntoTheSessionsFolder) {
  manage(false);
  EXPECT_EQ(call("launch")->get(), std::pair(false, json("not installed")));
  ASSERT_EQ(call("apply", {{"options", valid_options()}})->get(), std::pair(true, json(nullptr)));
  EXPECT_EQ(call("launch")->get(), std::pair(true, json(nullptr)));
  // The install stays where it is, but the session now points to "other/Hydrel", where nothing is
  // installed, so launch refuses.
  app.choice = std::optional<std::string>((root() / "other").string());
  ASSERT_TRUE(call("browse")->get().first);
  EXPECT_EQ(call("launch")->get(), std::pair(false, json("not installed")));
}

TEST(FolderPicker, TheChosenFolderEndsInAFolderNamedHydrel) {
  // Only the last folder name counts and its case is ignored: "/srv/HYDREL" stays as chosen, while
  // "Hydrel old" is a different name and gets the suffix.
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/Hydrel"},           {"/srv/apps", "/srv/apps/Hydrel"}, {"/srv/HYDREL", "/srv/HYDREL"},
      {"/srv/hydrel/", "/srv/hydrel"}, {"/srv/Hydrel old", "/srv/Hydrel old/Hydrel"},
  };
  for (auto [chosen, folder] : cases) EXPECT_EQ(setup::with_hydrel_suffix(chosen), folder) << chosen;
  EXPECT_FALSE(setup::wide_to_string("/srv/\xff"));
}

TEST(InstallLocation, PathsCompareByComponentsAndTheValueMustBeText) {
  // Doubled slashes, "." and a trailing slash do not matter, but case does. A ".." is not
  // resolved, since behind a link "/a/.." need not be "/".
  EXPECT_TRUE(setup::same_path("/a//b/./c/", "/a/b/c"));
  EXPECT_FALSE(setup::same_path("/a/B", "/a/b"));
  EXPECT_FALSE(setup::same_path("/a/../b", "/b"));
}

class InstallLocationTest : public test_support::RegistrySandbox {};

TEST_F(InstallLocationTest, TextValuesAreReadAndEveryOtherTypeIsAnError) {
  namespace reg = platform::registry;
  const std::string key = "Software\\Test";
  // Expandable text comes back as stored, with $HOME still in it, and the parts of a multi-string
  // are joined by line breaks without one at the end.
  const std::pair<reg::Value, std::string> cases[] = {
      {reg::Value::string("/opt/Hydrel"), "/opt/Hydrel"},
      {reg::Value::expand_string("$HOME/Hydrel"), "$HOME/Hydrel"},
      {reg::Value::multi_string({"/opt", "Hydrel", ""}), "/opt\nHydrel"},
  };
  for (const auto& [value, text] : cases) {
    ASSERT_TRUE(reg::set_value(reg::Hive::CurrentUser, key, "InstallLocation", value));
    EXPECT_EQ(setup::read_install_location(key).value_or("<error>"), text);
  }
  // Overwrites the text stored by the loop, so the read fails because of the type and not because
  // the value is missing.
  ASSERT_TRUE(reg::set_value(reg::Hive::CurrentUser, key, "InstallLocation", reg::Value::number(3)));
  EXPECT_FALSE(setup::read_install_location(key));
  EXPECT_FALSE(setup::read_install_location("Software\\Missing"));
}

}  // namespace
}  // namespace setup_test
