/*
 * Checks the calendar arithmetic, the lookup of a zone's offset and the clock behind
 * platform::local_now. The date tables use fixed instants and offsets, so the machine's own zone
 * does not matter, while the zone tests set TZ for one round at a time. Comparisons with the
 * running system clock allow two seconds, because the two readings are taken one after the other.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include "scoped_env.h"
#include "test_env.h"

namespace {

using platform::Date;
using platform::LocalNow;
using test_support::ScopedEnv;

// Shifts the instant by its offset and formats the resulting day, so that a failed row prints a
// readable date.
std::string day_key(LocalNow now) { return platform::format_date(platform::local_date(now)); }

TEST(LocalDate, ShiftsByTheOffsetAcrossDayMonthAndYearEnds) {
  struct Row {
    LocalNow now;
    const char* key;
  };
  // For 23:30 UTC, 1740785400 + 3600 = 1740789000, which is 1800 seconds past the midnight at
  // 1740787200 and so already March 1. The row at -1 needs division that rounds down: rounding
  // towards zero would give 1970-01-01.
  const Row rows[] = {
      {{0, 0}, "1970-01-01"},
      {{-1, 0}, "1969-12-31"},
      {{1740787200, 0}, "2025-03-01"},
      {{1740787200 - 1, 0}, "2025-02-28"},
      {{1740785400, 3600}, "2025-03-01"},       // 23:30 UTC is already March in Berlin
      {{1735686000, 3600}, "2025-01-01"},       // New Year one hour east of UTC
      {{1735700400, -5 * 3600}, "2024-12-31"},  // still the old year west of UTC
      {{1709208000, 0}, "2024-02-29"},
      {{1709208000, 14 * 3600}, "2024-03-01"},
      {{4107542400 - 1, 0}, "2100-02-28"},  // 2100 is no leap year
      {{-86400LL * 719468, 0}, "0000-03-01"},
  };
  for (const Row& row : rows) EXPECT_EQ(day_key(row.now), row.key) << row.now.unix_seconds << " " << row.now.offset_seconds;
}

TEST(DateMinusDays, FollowsTheProlepticGregorianCalendar) {
  struct Row {
    Date from;
    std::int64_t days;
    const char* key;
  };
  // A negative count moves forward. Going from 2024-03-01 to 2023-03-01 takes 366 days because
  // February 29 lies between them, and the year 987 is padded to four digits.
  const Row rows[] = {
      {{2025, 3, 1}, 1, "2025-02-28"},  {{2024, 3, 1}, 1, "2024-02-29"},  {{2000, 3, 1}, 1, "2000-02-29"},
      {{2100, 3, 1}, 1, "2100-02-28"},  {{2025, 1, 1}, 1, "2024-12-31"},  {{2024, 3, 1}, 366, "2023-03-01"},
      {{2025, 3, 5}, 0, "2025-03-05"},  {{2024, 2, 28}, -1, "2024-02-29"}, {{2024, 12, 31}, -1, "2025-01-01"},
      {{2025, 3, 5}, 10000, "1997-10-18"}, {{987, 1, 5}, 0, "0987-01-05"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(platform::format_date(platform::date_minus_days(row.from, row.days)), row.key)
        << platform::format_date(row.from) << " - " << row.days;
}

// EXPECT_EXIT runs each call in a child process and matches its error output. Twenty million days
// reach back more than 54,000 years, and February 30 must be refused rather than carried over into
// March.
TEST(DateArithmetic, OutsideTheCalendarStopsTheProcess) {
  EXPECT_EXIT(platform::date_minus_days({2025, 3, 5}, 20'000'000), testing::ExitedWithCode(101), "date");
  EXPECT_EXIT(platform::date_minus_days({2025, 2, 30}, 1), testing::ExitedWithCode(101), "date");
}

// The offset, and with it the day key, is the one in force at each instant of the zone.
TEST(LocalOffset, FollowsDaylightSavingChanges) {
  struct Row {
    const char* zone;
    std::int64_t unix_seconds;
    std::int32_t offset;
    const char* key;
  };
  // Pairs of rows one second apart pin the instant of a change. 1762057800 is 04:30 UTC: four
  // hours back is 00:30 on November 2, but five hours back would be 23:30 on November 1.
  const Row rows[] = {
      {"Europe/Berlin", 1743296400 - 1, 3600, "2025-03-30"},   // 01:59:59 CET
      {"Europe/Berlin", 1743296400, 7200, "2025-03-30"},       // 03:00 CEST
      {"Europe/Berlin", 1743291000, 3600, "2025-03-30"},       // 00:30 CET, the night of the change
      {"Europe/Berlin", 1761440400 - 1, 7200, "2025-10-26"},
      {"Europe/Berlin", 1761440400, 3600, "2025-10-26"},
      {"America/New_York", 1741503600 - 1, -5 * 3600, "2025-03-09"},
      {"America/New_York", 1741503600, -4 * 3600, "2025-03-09"},
      {"America/New_York", 1762057800, -4 * 3600, "2025-11-02"},  // 00:30 EDT; with EST it would be Nov 1
      {"America/New_York", 1762063200, -5 * 3600, "2025-11-02"},
      {"UTC", 1762057800, 0, "2025-11-02"},
  };
  for (const Row& row : rows) {
    // The zone changes several times within one process, so a lookup that kept the first zone it
    // saw would fail in later rows.
    ScopedEnv tz("TZ", row.zone);
    const std::int32_t offset = platform::local_offset_at(row.unix_seconds);
    EXPECT_EQ(offset, row.offset) << row.zone << " " << row.unix_seconds;
    EXPECT_EQ(day_key({row.unix_seconds, offset}), row.key) << row.zone << " " << row.unix_seconds;
  }
}

TEST(LocalNow, UsesTheRealTimeAndTheZoneInTheEnvironment) {
  std::int32_t berlin = 0;
  std::int32_t new_york = 0;
  for (auto [zone, offset] : {std::pair{"Europe/Berlin", &berlin}, std::pair{"America/New_York", &new_york}}) {
    ScopedEnv tz("TZ", zone);
    const LocalNow now = platform::local_now();
    EXPECT_NEAR(static_cast<double>(now.unix_seconds), static_cast<double>(::time(nullptr)), 2.0);
    // Asks for the offset at the instant just returned, so a daylight saving change between the
    // calls cannot matter.
    EXPECT_EQ(now.offset_seconds, platform::local_offset_at(now.unix_seconds)) << zone;
    *offset = now.offset_seconds;
  }
  // Six hours apart, five in the weeks where only one of them has changed.
  EXPECT_TRUE(berlin - new_york == 6 * 3600 || berlin - new_york == 5 * 3600) << berlin << " " << new_york;
}

TEST(LocalNow, ATestClockReplacesTheSystemClockUntilCleared) {
  // Declared outside the block, so the checks use a reading that was taken before the test clock
  // was removed.
  LocalNow fixed;
  {
    fakes::TestClock clock(1740785400, 3600);
    fixed = platform::local_now();
  }
  EXPECT_EQ(fixed.unix_seconds, 1740785400);
  EXPECT_EQ(fixed.offset_seconds, 3600);
  EXPECT_NEAR(static_cast<double>(platform::local_now().unix_seconds), static_cast<double>(::time(nullptr)), 2.0);
}

}  // namespace
