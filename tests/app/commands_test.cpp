/*
 * Sends commands by name with JSON arguments through dispatch and checks four things: the answer,
 * the data in memory, the saved file and the calls recorded by the fake app. A changing command
 * bounds its input, alters the data, saves it and broadcasts the state; a refused or unknown one
 * leaves all of that untouched. Each test calls manage before its first dispatch. Tables reuse one
 * app, so set_data resets the data for each row, while recorded events add up until clear_calls.
 */
#include <gtest/gtest.h>

#include <limits>

#include "app_fixture.h"
#include "commands.h"
#include "snapshot.h"
#include "tray_icon.h"
#include "tray_menu.h"

namespace {

using app_lib::Data;
using fakes::day_key;
using fakes::kNow;
using nlohmann::json;

class CommandsTest : public fakes::AppFixture {
 protected:
  // Only the windows are built here. The state is left to each test, because many of them start
  // from data of their own.
  void SetUp() override { build_windows(); }

  // A history of `days` entries of one glass each, ending yesterday.
  static app_lib::History days_before_today(int days) {
    app_lib::History history;
    // Today is left out on purpose, so a command that adds today's entry makes the history one
    // longer than `days`.
    for (int d = 1; d <= days; ++d) history[day_key(d)] = 1;
    return history;
  }

  // Counts since the last clear_calls, not since the last command; compare with an earlier count
  // to see what one command sent.
  std::size_t state_events() const { return app.emits_of("hydrel://state").size(); }
};

TEST_F(CommandsTest, DrinkCountsTodayReschedulesSavesAndBroadcastsBeforeAnswering) {
  manage();
  auto first = dispatch("drink");
  ASSERT_TRUE(first.handled);
  EXPECT_EQ(first.reply->value(), json(nullptr));
  EXPECT_EQ(data().history.at(day_key(0)), 1u);
  // The default interval of 45 minutes gives 2700 seconds, counted from the moment of the drink.
  EXPECT_EQ(data().nextDue, kNow + 45 * 60);
  dispatch("drink");
  EXPECT_EQ(data().history.at(day_key(0)), 2u);
  ASSERT_TRUE(saved());
  EXPECT_EQ(*saved(), data());

  // The change's state event reaches the pages before the call's answer.
  auto calls = app.calls();
  // Both searches return the first match, so they compare the event and the answer of the first
  // drink. If the event were missing, `emit` would be the end of the list and the comparison would
  // fail.
  auto emit = std::find(calls.begin(), calls.end(), "emit_to_all(hydrel://state)");
  auto answer = std::find(calls.begin(), calls.end(), "resolve(null)");
  EXPECT_LT(emit, answer);
  EXPECT_EQ(state_events(), 2u);
}

TEST_F(CommandsTest, DrinkSchedulesWithTheStoredIntervalBoundedTo10To240) {
  manage();
  // set_data stores these values as they are, so the command has to bound them when it reads them:
  // 5 minutes become 10 (600 seconds) and 300 become 240 (14400 seconds). These bounds are wider
  // than the 15 to 180 that update_settings applies when it stores an interval.
  for (auto [stored, seconds] : {std::pair{5, 600}, {300, 14400}, {-7, 600}, {90, 5400}}) {
    Data start;
    start.settings.intervalMin = stored;
    set_data(start);
    dispatch("drink");
    EXPECT_EQ(data().nextDue, kNow + seconds) << "intervalMin " << stored;
  }
}

TEST_F(CommandsTest, EveryChangingCommandKeepsTheSixtyNewestDays) {
  const std::pair<const char*, json> changing[] = {
      {"drink", json::object()},
      {"undo", json::object()},
      {"snooze", {{"minutes", 10}}},
      {"pause", {{"minutes", 10}}},
      {"update_settings", {{"settings", json::object()}}},
  };
  manage();
  for (const auto& [name, args] : changing) {
    Data start;
    // With the stray key this makes 76 entries. A command that adds nothing for today, such as
    // undo, has to drop the 16 smallest keys, day 75 to day 60; drink adds today and drops 17.
    start.history = days_before_today(75);
    start.history["zz-not-a-date"] = 4;  // sorts after every day key, so it survives
    set_data(start);
    dispatch(name, args);
    const app_lib::History& history = data().history;
    EXPECT_EQ(history.size(), 60u) << name;
    EXPECT_TRUE(history.contains("zz-not-a-date")) << name;
    // The oldest day has the smallest key, so it has to be among the first to go.
    EXPECT_FALSE(history.contains(day_key(75))) << name;
    EXPECT_EQ(saved()->history, history) << name;
  }
}

TEST_F(CommandsTest, DrinkWithSixtyEarlierDaysDropsTheOldest) {
  Data start;
  // Sixty days are exactly the limit, so the entry for today is the 61st and pushes out
  // day_key(60), the oldest.
  start.history = days_before_today(60);
  manage(start);
  dispatch("drink");
  EXPECT_EQ(data().history.size(), 60u);
  EXPECT_EQ(data().history.at(day_key(0)), 1u);
  EXPECT_FALSE(data().history.contains(day_key(60)));
}

TEST_F(CommandsTest, UndoNeverGoesBelowZeroAndStillSavesAndBroadcasts) {
  struct Case {
    std::optional<std::uint32_t> today;
    std::optional<std::uint32_t> after;
  };
  manage();
  // The last case has no entry for today. Undo must not create one with a zero, so a missing entry
  // stays missing.
  for (const Case& c : {Case{3, 2}, Case{1, 0}, Case{0, 0}, Case{std::nullopt, std::nullopt}}) {
    Data start;
    // Neither time may move: undo corrects the count and leaves the schedule and the pause alone.
    start.nextDue = kNow + 99;
    start.pausedUntil = kNow + 77;
    if (c.today) start.history[day_key(0)] = *c.today;
    start.history[day_key(1)] = 5;
    set_data(start);
    // The file of the previous case has to go first, or the check for a save below would pass
    // without a new write.
    std::filesystem::remove(home.state_file());
    const std::size_t events = state_events();
    dispatch("undo");
    const Data after = data();
    if (c.after) {
      EXPECT_EQ(after.history.at(day_key(0)), *c.after);
    } else {
      EXPECT_FALSE(after.history.contains(day_key(0)));
    }
    EXPECT_EQ(after.history.at(day_key(1)), 5u);
    EXPECT_EQ(after.nextDue, kNow + 99);
    EXPECT_EQ(after.pausedUntil, kNow + 77);
    EXPECT_TRUE(saved());
    EXPECT_EQ(state_events(), events + 1);
  }
}

TEST_F(CommandsTest, SnoozeBoundsItsMinutesAndLeavesThePause) {
  manage();
  // The minutes are held to 1 to 240 before they are turned into seconds: 0 and -5 give 60
  // seconds, 1000 gives 14400. The two extremes show why the order matters, since multiplying the
  // largest value by 60 first would overflow.
  for (auto [minutes, seconds] :
       {std::pair<std::int64_t, std::int64_t>{0, 60}, {-5, 60}, {1, 60}, {10, 600}, {240, 14400}, {1000, 14400},
        {std::numeric_limits<std::int64_t>::min(), 60}, {std::numeric_limits<std::int64_t>::max(), 14400}}) {
    Data start;
    // A running pause is set up so that a snooze that cleared or moved it would be noticed.
    start.pausedUntil = kNow + 500;
    set_data(start);
    auto result = dispatch("snooze", {{"minutes", minutes}});
    EXPECT_EQ(result.reply->value(), json(nullptr));
    EXPECT_EQ(data().nextDue, kNow + seconds) << minutes;
    EXPECT_EQ(data().pausedUntil, kNow + 500) << minutes;
  }
}

TEST_F(CommandsTest, PauseHasNoUpperBoundAndZeroOrLessEndsIt) {
  struct Case {
    // Both resulting times are absolute. A positive pause also moves the next reminder to its own
    // end, while zero or less sets pausedUntil to 0 and leaves nextDue at kNow + 42.
    std::int64_t minutes;
    std::int64_t paused_until;
    std::int64_t next_due;
  };
  // kMax / 60 + 1 is the smallest number of minutes whose seconds no longer fit into 64 bits, so
  // it tests the edge of the saturation and kMax the far end.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const Case cases[] = {
      {0, 0, kNow + 42},
      {-3, 0, kNow + 42},
      {60, kNow + 3600, kNow + 3600},
      {100000, kNow + 6000000, kNow + 6000000},
      // Larger than any time: paused for good rather than wrapped into the past.
      {kMax, kMax, kMax},
      {kMax / 60 + 1, kMax, kMax},
  };
  manage();
  for (const Case& c : cases) {
    Data start;
    start.nextDue = kNow + 42;
    start.pausedUntil = kNow + 1234;
    set_data(start);
    dispatch("pause", {{"minutes", c.minutes}});
    EXPECT_EQ(data().pausedUntil, c.paused_until) << c.minutes;
    EXPECT_EQ(data().nextDue, c.next_due) << c.minutes;
  }
}

TEST_F(CommandsTest, ArgumentErrorsRejectBeforeAnythingChanges) {
  struct Case {
    const char* command;
    json args;
    std::string error_start;
  };
  // The prefixes name both the argument and the command. For a missing key the whole message is
  // fixed; for a wrong type or range only the prefix is, and the reader's reason follows it.
  const std::string snooze = "invalid args `minutes` for command `snooze`: ";
  const std::string pause = "invalid args `minutes` for command `pause`: ";
  const std::string settings = "invalid args `settings` for command `update_settings`: ";
  // Keys are matched by exact case, and null arguments count as having no keys. Minutes must be a
  // JSON integer, so even 10.0 is refused, as are the two values one step outside the signed
  // 64-bit range. A goal must fit into 32 unsigned bits, which 4294967296 misses by one. Null does
  // not stand for a missing member.
  const Case cases[] = {
      {"snooze", json::object(), snooze + "command snooze missing required key minutes"},
      {"snooze", json(nullptr), snooze + "command snooze missing required key minutes"},
      {"snooze", {{"Minutes", 10}}, snooze + "command snooze missing required key minutes"},
      {"pause", json::object(), pause + "command pause missing required key minutes"},
      {"snooze", {{"minutes", 10.5}}, snooze},
      {"snooze", {{"minutes", 10.0}}, snooze},
      {"snooze", {{"minutes", "10"}}, snooze},
      {"snooze", {{"minutes", nullptr}}, snooze},
      {"pause", {{"minutes", true}}, pause},
      {"pause", {{"minutes", json::parse("9223372036854775808")}}, pause},
      {"pause", {{"minutes", json::parse("-9223372036854775809")}}, pause},
      {"update_settings", json::object(), settings + "command update_settings missing required key settings"},
      {"update_settings", {{"settings", "goal"}}, settings},
      {"update_settings", {{"settings", nullptr}}, settings},
      {"update_settings", {{"settings", {{"goal", -1}}}}, settings},
      {"update_settings", {{"settings", {{"goal", 8.5}}}}, settings},
      {"update_settings", {{"settings", {{"goal", 4294967296LL}}}}, settings},
      {"update_settings", {{"settings", {{"sound", nullptr}}}}, settings},
      {"update_settings", {{"settings", json::array({"en", 45, 8, 250, 9, 20, true, false, "primary", 1})}}, settings},
  };
  Data start;
  // A value other than the default makes the final comparison notice a state that was reset as
  // well as one that was changed.
  start.nextDue = kNow + 42;
  manage(start);
  for (const Case& c : cases) {
    auto result = dispatch(c.command, c.args);
    EXPECT_TRUE(result.handled);
    // This must stop the test on failure, because the error is dereferenced on the next line.
    ASSERT_TRUE(result.reply->error()) << c.command << " " << c.args.dump();
    const std::string error = *result.reply->error();
    EXPECT_EQ(error.substr(0, c.error_start.size()), c.error_start) << error;
    EXPECT_GT(error.size(), snooze.size()) << "the reader's reason follows";
    EXPECT_EQ(result.reply->answers(), 1);
  }
  // One check after the loop is enough: the data is never reset between the cases, so a change
  // made by any of them would still show here.
  EXPECT_EQ(data(), start);
  EXPECT_FALSE(saved());
  EXPECT_EQ(state_events(), 0u);
}

TEST_F(CommandsTest, TheSettingsReaderGivesItsReasonForAWrongMember) {
  manage();
  const json bad = {{"goal", "8"}};
  auto result = dispatch("update_settings", {{"settings", bad}});
  // The expected reason comes from the reader itself, called with the same JSON, so this test
  // holds the wrapping to account and not the wording.
  auto reason = app_lib::read_settings(bad);
  ASSERT_FALSE(reason);
  EXPECT_EQ(result.reply->error(), "invalid args `settings` for command `update_settings`: " + reason.error());
}

TEST_F(CommandsTest, UnknownNamesAreNotHandledAndChangeNothing) {
  manage();
  // Names match exactly: other case, a trailing space, an empty name or a near miss does not
  // count.
  for (const char* name : {"Drink", "DRINK", "drink ", "", "get_snapshots", "unknown"}) {
    auto result = dispatch(name);
    EXPECT_FALSE(result.handled) << name;
    // An unhandled command gets no answer at all, neither a value nor an error, so answering is
    // left to the caller.
    EXPECT_EQ(result.reply->answers(), 0) << name;
  }
  EXPECT_EQ(data(), Data{});
  EXPECT_FALSE(saved());
  EXPECT_TRUE(app.calls().empty());
}

TEST_F(CommandsTest, UpdateSettingsStoresWithinBoundsAndResetsWhatIsMissing) {
  struct Case {
    json request;
    app_lib::Settings expected;
  };
  // Starts from default settings and applies the change, so each expectation names only what
  // differs from the defaults.
  auto with = [](auto change) {
    app_lib::Settings s;
    change(s);
    return s;
  };
  // Numbers out of range are moved to the nearest bound, not refused. An unknown monitor mode
  // falls back to the default, while an unknown language is kept as it is. A JSON array fills the
  // members by position, and those after its end get their defaults.
  const Case cases[] = {
      {{{"goal", 10}}, with([](auto& s) { s.goal = 10; })},
      {{{"endHour", 0}, {"startHour", 30}, {"goal", 0}, {"glassMl", 5000}, {"intervalMin", 5}},
       with([](auto& s) {
         // Each hour is bounded on its own, the end to 1 to 24 and the start to at most 23, so an
         // end before the start is stored as it is.
         s.endHour = 1;
         s.startHour = 23;
         s.goal = 3;
         s.glassMl = 1000;
         s.intervalMin = 15;
       })},
      {{{"endHour", 99}, {"goal", 40}, {"glassMl", 10}, {"intervalMin", 500}},
       with([](auto& s) {
         s.endHour = 24;
         s.goal = 16;
         s.glassMl = 100;
         s.intervalMin = 180;
       })},
      {{{"monitorMode", "Cursor"}}, with([](auto&) {})},
      {{{"monitorMode", "cursor"}, {"language", "xx-unknown"}, {"sound", false}, {"stopWhenGoalReached", true}},
       with([](auto& s) {
         s.monitorMode = "cursor";
         s.language = "xx-unknown";
         s.sound = false;
         s.stopWhenGoalReached = true;
       })},
      {json::array({"de", 60, 6}), with([](auto& s) {
         s.language = "de";
         s.intervalMin = 60;
         s.goal = 6;
       })},
      {{{"unknownMember", 1}}, with([](auto&) {})},
  };
  Data start;
  // These three differ from the defaults. A member missing from the request must return to its
  // default, so a merge with the stored settings would show up as "fr", a silent reminder or
  // "cursor".
  start.settings.language = "fr";
  start.settings.sound = false;
  start.settings.monitorMode = "cursor";
  manage();
  for (const Case& c : cases) {
    set_data(start);
    auto result = dispatch("update_settings", {{"settings", c.request}});
    EXPECT_EQ(result.reply->value(), json(nullptr)) << c.request.dump();
    EXPECT_EQ(data().settings, c.expected) << c.request.dump();
    EXPECT_EQ(saved()->settings, c.expected) << c.request.dump();
  }
}

TEST_F(CommandsTest, UpdateSettingsReschedulesWhenTheRequestedIntervalDiffers) {
  struct Case {
    // Written straight into the data, past the bounds of the command, which is how a stored 5 can
    // occur.
    std::int64_t stored;
    json request;
    std::optional<std::int64_t> next_due;  // none: unchanged
  };
  // The requested interval is compared before it is bounded, but the new time uses the bounded
  // one: 200 differs from the stored 180, and the delay is 180 minutes, or 10800 seconds. A
  // request without an interval counts as 45, so it reschedules a stored 60 to 2700 seconds.
  const Case cases[] = {
      {180, {{"intervalMin", 200}}, kNow + 10800},  // outside the bounds: every call reschedules
      {180, {{"intervalMin", 180}}, std::nullopt},
      {45, {{"goal", 10}}, std::nullopt},           // the default 45 repeats the stored value
      {60, {{"goal", 10}}, kNow + 2700},
      {5, {{"intervalMin", 5}}, std::nullopt},      // the request, not the bounded 15, is compared
  };
  manage();
  for (const Case& c : cases) {
    Data start;
    start.settings.intervalMin = c.stored;
    start.nextDue = kNow + 42;
    start.pausedUntil = kNow + 7;
    set_data(start);
    dispatch("update_settings", {{"settings", c.request}});
    // Without an expected time the old kNow + 42 has to survive, although the settings are still
    // saved.
    EXPECT_EQ(data().nextDue, c.next_due.value_or(kNow + 42)) << c.stored << " " << c.request.dump();
    EXPECT_EQ(data().pausedUntil, kNow + 7);
    EXPECT_TRUE(saved());
  }
}

TEST_F(CommandsTest, UpdateSettingsRefreshesTheTrayInTheNewLanguage) {
  manage();
  // No menu is needed: the tooltip belongs to the icon, and the texts are read from the entries
  // directly.
  ASSERT_TRUE(app_lib::create_tray_icon(app, nullptr));
  auto entries = app_lib::create_tray_entries(app);
  ASSERT_TRUE(entries);
  app_lib::manage_tray_items(app, entries->drink, entries->open, entries->quit);
  *state().pauseItem.lock() = entries->pause;
  dispatch("update_settings", {{"settings", {{"language", "de"}, {"goal", 10}}}});
  // The new goal of 10 is already in the tooltip, so the tray is refreshed after the settings are
  // stored, not before.
  EXPECT_EQ(app.tray()->tooltip(), "Hydrel \u00b7 0/10");
  EXPECT_EQ(app.item("drink")->text(), "Glas eintragen");
  EXPECT_EQ(app.item("pause")->text(), "1 Stunde pausieren");
}

TEST_F(CommandsTest, ReminderPendingHideAndPreview) {
  Data start;
  start.nextDue = kNow + 42;
  manage(start);
  EXPECT_EQ(dispatch("reminder_pending").reply->value(), json(nullptr));

  dispatch("preview_reminder");
  EXPECT_EQ(dispatch("reminder_pending").reply->value(), json("remind"));
  // Asked twice on purpose: reading the pending kind does not use it up, and only hiding the
  // reminder clears it here.
  EXPECT_EQ(dispatch("reminder_pending").reply->value(), json("remind"));
  EXPECT_EQ(app.emits_of("hydrel://remind").size(), 1u);
  // A preview sets the pending kind and sends the reminder event, but it counts nothing, moves no
  // due time and writes no file.
  EXPECT_EQ(data(), start);
  EXPECT_FALSE(saved());
  EXPECT_EQ(state_events(), 0u);

  app.clear_calls();
  EXPECT_EQ(dispatch("hide_reminder").reply->value(), json(nullptr));
  EXPECT_EQ(app.calls(), (std::vector<std::string>{"reminder.hide()", "resolve(null)"}));
  EXPECT_EQ(dispatch("reminder_pending").reply->value(), json(nullptr));

  // A closed reminder window: the kind is still cleared.
  dispatch("preview_reminder");
  // Hiding has two effects, on the window and on the pending kind, and the second must not depend
  // on the first.
  app.remove_window("reminder");
  EXPECT_EQ(dispatch("hide_reminder").reply->value(), json(nullptr));
  EXPECT_EQ(dispatch("reminder_pending").reply->value(), json(nullptr));
}

TEST_F(CommandsTest, GetSnapshotShowMainAndQuit) {
  Data start;
  start.history[day_key(0)] = 3;
  start.nextDue = kNow + 42;
  manage(start);
  auto snapshot = dispatch("get_snapshot").reply->value();
  ASSERT_TRUE(snapshot);
  const std::string compact = app_lib::snapshot_to_json(app_lib::build_snapshot(state()));
  // Parsed objects compare equal whatever the order of their members, so this line checks the
  // values only.
  EXPECT_EQ(*snapshot, json::parse(compact));
  EXPECT_EQ((*snapshot)["today"], 3);
  // The compact text itself, members in their order.
  EXPECT_EQ(app.calls().back(), "resolve(" + compact + ")");

  app.clear_calls();
  dispatch("show_main");
  // The window is restored before it is shown and focused last; the full list also proves that
  // nothing else was called.
  EXPECT_EQ(app.calls(), (std::vector<std::string>{"main.unminimize()", "main.show()", "main.set_focus()",
                                                   "resolve(null)"}));
  app.clear_calls();
  dispatch("quit");
  // In the fake app the exit call returns, so the command still goes on to answer. Neither this
  // nor the other two commands may alter or save the data.
  EXPECT_EQ(app.calls(), (std::vector<std::string>{"app_exit(0)", "resolve(null)"}));
  EXPECT_EQ(app.exit_code(), 0);
  EXPECT_EQ(data(), start);
  EXPECT_FALSE(saved());
}

TEST_F(CommandsTest, AFailedSaveKeepsTheChangeInMemoryAndStillBroadcasts) {
  manage();
  // A folder in the file's place: no write can replace it, not even root's.
  std::filesystem::create_directories(home.state_file());
  dispatch("drink");
  EXPECT_EQ(data().history.at(day_key(0)), 1u);
  // The folder is still there, so the save really failed, and yet the count and the event above
  // went through.
  EXPECT_TRUE(std::filesystem::is_directory(home.state_file()));
  EXPECT_EQ(state_events(), 1u);
  std::filesystem::remove(home.state_file());
  // Once the obstacle is gone, the next save writes the whole data from memory, so the file holds
  // both glasses, the one from the failed save included.
  dispatch("drink");
  EXPECT_EQ(saved()->history.at(day_key(0)), 2u);
}

}  // namespace
