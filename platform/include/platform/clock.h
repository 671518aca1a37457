#pragma once
// Wall clock with the local UTC offset in force, and local calendar dates.
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

struct LocalNow {
  std::int64_t unix_seconds = 0;    // whole seconds since 1970-01-01 00:00 UTC
  std::int32_t offset_seconds = 0;  // local UTC offset in force at that instant
};

struct Date {
  std::int64_t year = 1970;
  unsigned month = 1;  // 1..12
  unsigned day = 1;    // 1..31
};

// The current time with its local offset. Thread-safe.
LocalNow local_now();

// The local offset that the system's time zone (TZ) gives for an instant.
std::int32_t local_offset_at(std::int64_t unix_seconds);

// Tests replace the source of the current time; an empty function restores the system clock.
// Set it only while no other thread reads the clock.
void set_clock_for_testing(std::function<LocalNow()> source);

// The local calendar date of an instant shifted by its offset.
Date local_date(const LocalNow& now);
Date date_minus_days(const Date& date, std::int64_t days);
// "%Y-%m-%d".
std::string format_date(const Date& date);

}  // namespace platform
