/*
 * Checks how a state record and a local time become a snapshot: today's count, the seven days
 * ending today, the streak and the JSON text. Most tests hand make_snapshot a fixed time, so they
 * need no clock. The last one goes through build_snapshot, which takes the record from an AppState
 * and the time from the clock, and expects the same result. Each table row builds its own Data, so
 * no counts carry over from one row to the next.
 */
#include "snapshot.h"

#include <gtest/gtest.h>

#include <optional>

#include "app_state.h"
#include "platform/clock.h"
#include "test_env.h"

namespace {

using app_lib::Data;
using app_lib::WeekEntry;
using platform::LocalNow;

// Noon UTC of a date, so that no offset matters unless a row gives one.
LocalNow noon(platform::Date date) {
  // The second member is the offset from UTC in seconds; one hour east is 3600.
  return LocalNow{fakes::unix_at(static_cast<int>(date.year), date.month, date.day, 12, 0), 0};
}

TEST(Snapshot, WeekFollowsTheCalendarEndingToday) {
  struct Row {
    const char* name;
    LocalNow now;
    std::vector<std::string> days;
  };
  const Row rows[] = {
      {"month end, common year", noon({2025, 3, 1}),
       {"2025-02-23", "2025-02-24", "2025-02-25", "2025-02-26", "2025-02-27", "2025-02-28", "2025-03-01"}},
      {"leap day", noon({2024, 3, 2}),
       {"2024-02-25", "2024-02-26", "2024-02-27", "2024-02-28", "2024-02-29", "2024-03-01", "2024-03-02"}},
      {"year end", noon({2025, 1, 2}),
       {"2024-12-27", "2024-12-28", "2024-12-29", "2024-12-30", "2024-12-31", "2025-01-01", "2025-01-02"}},
      // 23:30 UTC on Feb 28 is already March 1 one hour east.
      {"local offset decides the day", LocalNow{1740785400, 3600},
       {"2025-02-23", "2025-02-24", "2025-02-25", "2025-02-26", "2025-02-27", "2025-02-28", "2025-03-01"}},
  };
  for (const Row& row : rows) {
    Data data;
    // Every day of the week has its own count; older days stay out of the week.
    for (std::size_t i = 0; i < row.days.size(); ++i) data.history[row.days[i]] = static_cast<std::uint32_t>(i + 1);
    data.history["2020-01-01"] = 99;
    const auto snapshot = app_lib::make_snapshot(data, row.now);
    std::vector<WeekEntry> expected;
    for (std::size_t i = 0; i < row.days.size(); ++i) expected.push_back({row.days[i], static_cast<std::uint32_t>(i + 1)});
    EXPECT_EQ(snapshot.week, expected) << row.name;
    // Counts run from 1 on the oldest day to 7 today, so a week that is shifted or reversed cannot
    // match.
    EXPECT_EQ(snapshot.today, 7u) << row.name;
  }
}

TEST(Snapshot, NoEntryForTodayCountsZero) {
  Data data;
  data.history = {{"2025-03-04", 5}};
  const auto snapshot = app_lib::make_snapshot(data, noon({2025, 3, 5}));
  EXPECT_EQ(snapshot.today, 0u);
  EXPECT_EQ(snapshot.week.back(), (WeekEntry{"2025-03-05", 0}));
  // Index 0 lies six days back and index 6 is today, so index 5 is yesterday.
  EXPECT_EQ(snapshot.week[5], (WeekEntry{"2025-03-04", 5}));
}

TEST(Snapshot, StreakCountsDaysThatReachedTheGoal) {
  struct Row {
    const char* name;
    std::uint32_t goal;
    std::vector<std::optional<std::uint32_t>> counts;  // oldest first, the last is today; nullopt: no entry
    std::uint32_t streak;
  };
  // A day counts when it reaches the goal, with a goal of 0 taken as 1. A today that falls short
  // is passed over instead of ending the streak: {8, 9, 8, 3} with goal 8 gives 3. For {1, 0, 1,
  // 2, 0} with goal 0, today's 0 is passed over, 2 and 1 count, and the next 0 ends it at 2.
  const Row rows[] = {
      {"today below the goal starts with yesterday", 8, {8, 9, 8, 3}, 3},
      {"today reached counts today", 8, {8, 9, 8, 8}, 4},
      {"today reached, yesterday below", 8, {9, 5, 8}, 1},
      {"today and yesterday below", 8, {8, 5, 3}, 0},
      {"no entry today, yesterday reached", 8, {8, 8, std::nullopt}, 2},
      {"a gap ends it", 8, {8, 8, 8, std::nullopt, 8, 8}, 2},
      {"an entry of 0 ends it", 1, {3, 0, 1, 1}, 2},
      {"goal 0 counts as 1", 0, {1, 0, 1, 2, 0}, 2},
      {"goal 0, today with a glass", 0, {0, 1, 1}, 2},
      {"empty history", 8, {}, 0},
      {"goal 0, empty history", 0, {}, 0},
      {"longer than a week", 2, std::vector<std::optional<std::uint32_t>>(40, 2), 40},
      {"goal beyond every count", 4294967295u, {4294967295u, 4294967294u}, 1},
  };
  const platform::Date today{2025, 3, 5};
  for (const Row& row : rows) {
    Data data;
    data.settings.goal = row.goal;
    for (std::size_t i = 0; i < row.counts.size(); ++i) {
      // Days before today: with four counts, index 0 gives 3 and index 3 gives 0. An empty list
      // never enters the loop, so size() - 1 cannot wrap round.
      const auto back = static_cast<std::int64_t>(row.counts.size() - 1 - i);
      // A nullopt leaves the day out of the map, a different case from an entry of 0.
      if (row.counts[i]) data.history[platform::format_date(platform::date_minus_days(today, back))] = *row.counts[i];
    }
    EXPECT_EQ(app_lib::make_snapshot(data, noon(today)).streak, row.streak) << row.name;
  }
}

TEST(Snapshot, JsonIsCompactInMemberOrder) {
  Data data;
  // Holds a quote, a backslash and a line break, which must come out escaped.
  data.settings.language = "fr\"\\\n";
  data.settings.intervalMin = -5;
  data.settings.stopWhenGoalReached = true;
  data.settings.monitorMode = "cursor";
  data.history = {{"2025-03-04", 8}, {"2025-03-05", 3}};
  data.nextDue = 0;
  data.pausedUntil = -1;
  const LocalNow now = noon({2025, 3, 5});
  // Days without an entry are listed with 0. The streak is 1 because yesterday's 8 meets the
  // default goal of 8 while today's 3 is passed over. Negative numbers go through unchanged.
  EXPECT_EQ(app_lib::snapshot_to_json(app_lib::make_snapshot(data, now)),
            R"({"settings":{"language":"fr\"\\\n","intervalMin":-5,"goal":8,"glassMl":250,"startHour":9,)"
            R"("endHour":20,"sound":true,"stopWhenGoalReached":true,"monitorMode":"cursor"},"today":3,)"
            R"("week":[{"date":"2025-02-27","count":0},{"date":"2025-02-28","count":0},)"
            R"({"date":"2025-03-01","count":0},{"date":"2025-03-02","count":0},{"date":"2025-03-03","count":0},)"
            R"({"date":"2025-03-04","count":8},{"date":"2025-03-05","count":3}],"streak":1,"nextDue":0,)"
            R"("pausedUntil":-1,"now":1741176000})");
}

TEST(Snapshot, BuildReadsTheManagedRecordAtTheClocksTime) {
  Data data;
  data.history = {{"2025-03-05", 2}};
  data.nextDue = 1741181400;
  app_lib::AppState state("/nowhere/hydrel.json", data, "2025-03-05");
  // Not passed to anything: while it exists it sets the time and offset that build_snapshot reads,
  // so it has to be created before that call.
  const fakes::TestClock clock(1741176000, 3600);
  const auto built = app_lib::build_snapshot(state);
  EXPECT_EQ(app_lib::snapshot_to_json(built), app_lib::snapshot_to_json(app_lib::make_snapshot(data, {1741176000, 3600})));
  EXPECT_EQ(built.today, 2u);
  EXPECT_EQ(built.now, 1741176000);
  EXPECT_EQ(built.nextDue, 1741181400);
}

}  // namespace
