/*
 * Drives reminder_pass with a fake clock, time zone and notification state, and reminder_loop with
 * a fake sleep. A pass that finds a reminder due either puts it off, saving only the new time, or
 * schedules the next one, saves, shows the reminder and refreshes the pages. A change of date
 * since the last pass also causes a refresh. The state remembers the last day seen, so prepare
 * must set the clock first and then the day, or every pass would look like the first of a new
 * date.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>

#include "app_fixture.h"
#include "platform/notification_state.h"
#include "platform/sleep.h"
#include "scheduler.h"

namespace {

using app_lib::Data;
using fakes::day_key;
using fakes::unix_at;

constexpr std::int32_t kPlusOne = 3600;

class SchedulerTest : public fakes::AppFixture {
 protected:
  void SetUp() override {
    build_windows();
    manage();
  }
  // The sleep hook is global and holds references to a test's local variables, so it must not
  // outlive the test.
  ~SchedulerTest() override { platform::set_sleep_for_testing({}); }

  // Starts a pass at a local time with a record, as if the previous pass saw today.
  void prepare(int hour, int minute, std::int32_t offset, const Data& start) {
    // The hour is local: the offset turns it into the matching instant, and the same offset is
    // then given to the clock so that the pass computes that hour again.
    clock.set(unix_at(2025, 3, 5, hour, minute, offset));
    clock.set_offset(offset);
    set_data(start);
    *state().lastDay.lock() = app_lib::today_key();
    // A file left by an earlier case would look like a save by this pass.
    std::filesystem::remove(home.state_file());
    app.clear_calls();
  }

  std::size_t shown() const { return app.emits_of("hydrel://remind").size(); }
  std::size_t refreshes() const { return app.emits_of("hydrel://state").size(); }
};

struct PassCase {
  const char* name;
  int hour = 10, minute = 0;
  std::int32_t offset = kPlusOne;
  // Changes a record that is already due; `now` is passed in so that a case can set times relative
  // to its own clock.
  std::function<void(Data&, std::int64_t now)> given;
  // With this default a due reminder is shown, so only the cases about the notification state have
  // to set it.
  platform::Result<int> notification = 5;
  // What the pass leaves: nextDue - now (none: unchanged), a save, a reminder.
  std::optional<std::int64_t> next_due_in;
  bool saved = false;
  bool shown = false;
};

Data with(std::int64_t now, const std::function<void(Data&, std::int64_t)>& given) {
  Data data;
  data.nextDue = now;  // due unless the case says otherwise
  if (given) given(data, now);
  return data;
}

TEST_F(SchedulerTest, OnePassDefersSchedulesOrShows) {
  auto interval = [](std::int64_t minutes) {
    return [minutes](Data& d, std::int64_t) { d.settings.intervalMin = minutes; };
  };
  auto hours = [](std::uint32_t start, std::uint32_t end) {
    return [start, end](Data& d, std::int64_t) {
      d.settings.startHour = start;
      d.settings.endHour = end;
    };
  };
  // Yesterday gets 99 glasses, so a pass that read the wrong day would take the goal as reached
  // even in the case with only 7 today.
  auto goal_reached = [](bool stop, std::uint32_t count) {
    return [stop, count](Data& d, std::int64_t) {
      d.settings.stopWhenGoalReached = stop;
      d.history[day_key(0)] = count;
      d.history[day_key(1)] = 99;
    };
  };
  // Three delays tell the outcomes apart: 300 seconds outside the active hours or with the goal
  // reached, 120 when the user is busy, and the interval held to 10 to 240 minutes when the
  // reminder is shown. The start hour is included and the end hour is not; a start after the end
  // runs over midnight, so 22 to 6 covers 23:00 and 05:59 but not 06:00.
  const PassCase cases[] = {
      {.name = "not due yet", .given = [](Data& d, std::int64_t now) { d.nextDue = now + 1; }},
      {.name = "zero nextDue is filled, not saved", .given = [](Data& d, std::int64_t) { d.nextDue = 0; },
       .next_due_in = 2700},
      {.name = "zero nextDue with a bounded interval",
       .given = [](Data& d, std::int64_t) {
         // Zero means that nothing is scheduled yet. The pass fills in a time without showing or
         // saving: the stored 5 minutes count as 10, which gives 600 seconds.
         d.nextDue = 0;
         d.settings.intervalMin = 5;
       }, .next_due_in = 600},
      {.name = "due", .next_due_in = 2700, .saved = true, .shown = true},
      {.name = "long past, negative", .given = [](Data& d, std::int64_t) { d.nextDue = -5; }, .next_due_in = 2700,
       .saved = true, .shown = true},
      {.name = "interval 5", .given = interval(5), .next_due_in = 600, .saved = true, .shown = true},
      {.name = "interval 1000", .given = interval(1000), .next_due_in = 14400, .saved = true, .shown = true},
      {.name = "interval negative", .given = interval(-5), .next_due_in = 600, .saved = true, .shown = true},
      {.name = "before the active hours", .hour = 8, .minute = 59, .next_due_in = 300, .saved = true},
      {.name = "end hour is exclusive", .hour = 20, .next_due_in = 300, .saved = true},
      {.name = "last active minute", .hour = 19, .minute = 59, .next_due_in = 2700, .saved = true, .shown = true},
      {.name = "wrap 22-6 at 23:00", .hour = 23, .given = hours(22, 6), .next_due_in = 2700, .saved = true,
       .shown = true},
      {.name = "wrap 22-6 at 05:59", .hour = 5, .minute = 59, .given = hours(22, 6), .next_due_in = 2700,
       .saved = true, .shown = true},
      {.name = "wrap 22-6 at 06:00", .hour = 6, .given = hours(22, 6), .next_due_in = 300, .saved = true},
      {.name = "wrap 22-6 at 21:59", .hour = 21, .minute = 59, .given = hours(22, 6), .next_due_in = 300,
       .saved = true},
      {.name = "9-24 at 23:59", .hour = 23, .minute = 59, .given = hours(9, 24), .next_due_in = 2700, .saved = true,
       .shown = true},
      {.name = "equal hours are never active", .hour = 9, .given = hours(9, 9), .next_due_in = 300, .saved = true},
      {.name = "paused", .given = [](Data& d, std::int64_t now) {
         // Long overdue, and still nothing moves during a pause: the old due time is kept, not put
         // off, so the reminder is due as soon as the pause ends.
         d.nextDue = now - 999;
         d.pausedUntil = now + 1;
       }},
      {.name = "pause ends now", .given = [](Data& d, std::int64_t now) { d.pausedUntil = now; },
       .next_due_in = 2700, .saved = true, .shown = true},
      {.name = "goal reached", .given = goal_reached(true, 8), .next_due_in = 300, .saved = true},
      {.name = "goal passed", .given = goal_reached(true, 9), .next_due_in = 300, .saved = true},
      {.name = "goal not reached", .given = goal_reached(true, 7), .next_due_in = 2700, .saved = true,
       .shown = true},
      {.name = "goal rule off", .given = goal_reached(false, 8), .next_due_in = 2700, .saved = true, .shown = true},
      {.name = "yesterday's count plays no part",
       .given = [](Data& d, std::int64_t) {
         d.settings.stopWhenGoalReached = true;
         d.history[day_key(1)] = 8;
       },
       .next_due_in = 2700, .saved = true, .shown = true},
      {.name = "busy", .notification = 2, .next_due_in = 120, .saved = true},
      {.name = "full-screen Direct3D", .notification = 3, .next_due_in = 120, .saved = true},
      {.name = "presenting", .notification = 4, .next_due_in = 120, .saved = true},
      {.name = "not present", .notification = 1, .next_due_in = 2700, .saved = true, .shown = true},
      {.name = "quiet time", .notification = 6, .next_due_in = 2700, .saved = true, .shown = true},
      {.name = "full-screen app", .notification = 7, .next_due_in = 2700, .saved = true, .shown = true},
      {.name = "failed query", .notification = platform::fail("no answer"), .next_due_in = 2700, .saved = true,
       .shown = true},
      {.name = "busy outside the hours defers by 5 minutes", .hour = 21, .notification = 2, .next_due_in = 300,
       .saved = true},
      {.name = "offset puts 08:30 UTC at 09:30", .hour = 9, .minute = 30, .offset = 3600, .next_due_in = 2700,
       .saved = true, .shown = true},
      {.name = "the same instant in UTC is 08:30", .hour = 8, .minute = 30, .offset = 0, .next_due_in = 300,
       .saved = true},
      {.name = "a negative offset", .hour = 22, .offset = -5 * 3600, .next_due_in = 300, .saved = true},
  };
  for (const PassCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The instant is computed just as in prepare, so the `now` given to the case equals the
    // clock's time during the pass.
    prepare(c.hour, c.minute, c.offset, with(unix_at(2025, 3, 5, c.hour, c.minute, c.offset), c.given));
    set_notification_state(c.notification);
    // Taken before the pass, to tell an unchanged due time from a rewritten one and to show that
    // pause and history are never touched.
    const Data before = data();
    const std::int64_t now = clock.now();

    app_lib::reminder_pass(app);

    const Data after = data();
    EXPECT_EQ(after.nextDue, c.next_due_in ? now + *c.next_due_in : before.nextDue);
    EXPECT_EQ(after.pausedUntil, before.pausedUntil);
    EXPECT_EQ(after.history, before.history);
    // Must stop the test on a mismatch, since the saved data is dereferenced next.
    ASSERT_EQ(saved().has_value(), c.saved);
    if (c.saved) {
      EXPECT_EQ(*saved(), after);
    }
    EXPECT_EQ(shown(), c.shown ? 1u : 0u);
    // The day was set to today by prepare, so a refresh here can only come from a shown reminder.
    EXPECT_EQ(refreshes(), c.shown ? 1u : 0u);
    if (c.shown) {
      EXPECT_EQ(state().pending.lock()->value_or(""), "remind");
    }
  }
}

TEST_F(SchedulerTest, ADateChangeRefreshesOnceAfterTheReminder) {
  struct Case {
    const char* name;
    // Seconds from now until the reminder is due; 100 keeps it out of this pass, 0 makes it due at
    // once.
    std::int64_t due_in;
    platform::Result<int> notification;
    bool shown;
  };
  const Case cases[] = {
      {"nothing due", 100, 5, false},
      {"deferred", 0, 2, false},
      {"shown", 0, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data start;
    start.nextDue = fakes::kNow + c.due_in;
    prepare(10, 0, kPlusOne, start);
    set_notification_state(c.notification);
    *state().lastDay.lock() = day_key(1);

    app_lib::reminder_pass(app);
    EXPECT_EQ(*state().lastDay.lock(), day_key(0));
    // Exactly one, also when a reminder is shown: the refresh for the reminder and the one for the
    // new date are a single event.
    EXPECT_EQ(refreshes(), 1u);
    EXPECT_EQ(shown(), c.shown ? 1u : 0u);
    const auto calls = app.calls();
    if (c.shown) {
      // The page of the reminder hears first, and the refresh for everybody follows.
      auto remind = std::find(calls.begin(), calls.end(), "emit_to_window(reminder,hydrel://remind,null)");
      auto state = std::find(calls.begin(), calls.end(), "emit_to_all(hydrel://state)");
      EXPECT_LT(remind, state);
    }

    app.clear_calls();
    // The first pass has stored the new day, and any due time now lies ahead, so nothing is left
    // to announce.
    app_lib::reminder_pass(app);  // the same day again
    EXPECT_EQ(refreshes(), 0u);
  }
}

TEST_F(SchedulerTest, AfterLocalMidnightTheGoalNoLongerHolds) {
  Data start;
  start.settings.stopWhenGoalReached = true;
  start.settings.startHour = 0;
  start.settings.endHour = 24;
  start.history[day_key(0)] = 8;
  start.nextDue = fakes::kNow;
  // The clock starts at 23:58 while the reminder has been due since kNow, the morning of the same
  // day. Active hours from 0 to 24 leave the goal as the only reason to put it off.
  prepare(23, 58, kPlusOne, start);

  app_lib::reminder_pass(app);
  EXPECT_EQ(shown(), 0u);
  // The first pass put the reminder off by 300 seconds, so this is the very second it is due
  // again, now with a new date whose count is zero.
  clock.advance(300);  // 00:03 the next day
  app_lib::reminder_pass(app);
  EXPECT_EQ(shown(), 1u);
  EXPECT_EQ(refreshes(), 1u);
  const auto snapshot = nlohmann::json::parse(app.emits_of("hydrel://state").back().payload);
  // The refresh carries the count of the new day, not the 8 glasses of the day before.
  EXPECT_EQ(snapshot["today"], 0);
}

TEST_F(SchedulerTest, MissedRemindersAreNotRepeated) {
  Data start;
  // The due time lies 13500 seconds back. The next one is counted from now and not from the missed
  // time, so one reminder stands for all five.
  start.nextDue = fakes::kNow - 5 * 2700;  // the computer slept through five intervals
  prepare(10, 0, kPlusOne, start);
  app_lib::reminder_pass(app);
  // Five seconds is the loop's own pause between passes, so this is the next pass as it would
  // really come.
  clock.advance(5);
  app_lib::reminder_pass(app);
  EXPECT_EQ(shown(), 1u);
  EXPECT_EQ(data().nextDue, fakes::kNow + 2700);
}

TEST_F(SchedulerTest, TheLoopWaitsFourSecondsThenFiveBetweenPasses) {
  // Every pass finds the reminder due and the user busy, so each pass asks the state once.
  std::vector<std::string> sequence;
  std::stop_source stop;
  Data start;
  start.nextDue = fakes::kNow;
  prepare(10, 0, kPlusOne, start);
  // The answer 2 defers each time, so no reminder is shown and the recorded sequence holds only
  // passes and sleeps.
  platform::set_user_notification_state_for_testing([&]() -> platform::Result<int> {
    sequence.push_back("pass");
    return 2;
  });
  platform::set_sleep_for_testing([&](std::chrono::nanoseconds d) {
    sequence.push_back("sleep " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count()));
    // 200 seconds are more than the 120 of a busy deferral, so the reminder is due again at the
    // next pass and the state is asked once more.
    clock.advance(200);
    // The seventh entry, a sleep, is the first to find six or more and requests the stop. The loop
    // must check for it after sleeping, or an eighth entry, a pass, would follow.
    if (sequence.size() >= 6) stop.request_stop();
  });

  app_lib::reminder_loop(app, stop.get_token());

  EXPECT_EQ(sequence, (std::vector<std::string>{"sleep 4", "pass", "sleep 5", "pass", "sleep 5", "pass", "sleep 5"}));
}

TEST(SchedulingRules, LocalHourFollowsTheOffsetAcrossMidnight) {
  struct Case {
    std::int64_t unix_seconds;
    std::int32_t offset;
    unsigned hour;
  };
  // The offset is added before the hour is taken, and the day wraps in both directions. One second
  // before the epoch is 23:59:59 of the previous day, where a plain remainder would be negative.
  // In the last case 5 hours plus an offset of 14 give 19, and the 365 whole days drop out.
  const Case cases[] = {
      {0, 0, 0},
      {23 * 3600 + 59 * 60, 0, 23},
      {23 * 3600, 3600, 0},          // 23:00 UTC is midnight in UTC+1
      {3600, -2 * 3600, 23},         // 01:00 UTC is 23:00 the day before in UTC-2
      {-1, 0, 23},                   // one second before the epoch
      {86400 * 365 + 5 * 3600, 14 * 3600, 19},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app_lib::local_hour({c.unix_seconds, c.offset}), c.hour) << c.unix_seconds << " " << c.offset;
}

}  // namespace
