/*
 * Reads the current time with its local offset and does calendar arithmetic by converting dates to
 * day counts from 1970-01-01 and back. A replaceable time source, guarded by a mutex, takes
 * precedence over the system clock. Dates that are invalid or out of range end the process instead
 * of returning an error.
 */
#include "platform/clock.h"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <mutex>

#include "platform/fatal.h"

namespace platform {
namespace {

std::mutex source_mutex;
std::function<LocalNow()> clock_source;

namespace chr = std::chrono;

// The range std::chrono::year can hold; dates outside it cannot be formed.
constexpr std::int64_t first_day = chr::sys_days{chr::year::min() / 1 / 1}.time_since_epoch().count();
constexpr std::int64_t last_day = chr::sys_days{chr::year::max() / 12 / 31}.time_since_epoch().count();

Date date_from_days(std::int64_t days) {
  if (days < first_day || days > last_day) fatal_stop("date out of range");
  const chr::year_month_day ymd{chr::sys_days{chr::days{days}}};
  return Date{static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day())};
}

std::int64_t days_from_date(const Date& date) {
  // The range is checked on the 64-bit year, before the cast to int could change its value.
  if (date.year < static_cast<int>(chr::year::min()) || date.year > static_cast<int>(chr::year::max()))
    fatal_stop("date out of range");
  const chr::year_month_day ymd{chr::year{static_cast<int>(date.year)}, chr::month{date.month}, chr::day{date.day}};
  if (!ymd.ok()) fatal_stop("invalid date");
  return chr::sys_days{ymd}.time_since_epoch().count();
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  // Division truncates towards zero, so -1 / 86400 gives 0; the correction makes it -1, the day
  // before 1970-01-01.
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

LocalNow local_now() {
  std::function<LocalNow()> source;
  {
    std::lock_guard lock(source_mutex);
    // The source is copied under the lock and called after it is released, so it may itself
    // replace the clock without deadlock.
    source = clock_source;
  }
  if (source) return source();
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return LocalNow{ts.tv_sec, local_offset_at(ts.tv_sec)};
}

std::int32_t local_offset_at(std::int64_t unix_seconds) {
  // tzset first: localtime_r alone may keep a zone read earlier, and a running program should
  // follow a changed system zone.
  tzset();
  const time_t t = static_cast<time_t>(unix_seconds);
  tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return static_cast<std::int32_t>(local.tm_gmtoff);
}

void set_clock_for_testing(std::function<LocalNow()> source) {
  std::lock_guard lock(source_mutex);
  clock_source = std::move(source);
}

Date local_date(const LocalNow& now) {
  // Split first so that the sum cannot overflow.
  const std::int64_t days = floor_div(now.unix_seconds, 86400) + floor_div(now.offset_seconds, 86400);
  // Both remainders lie in 0..86399, so their sum carries at most one day: 82800 s with offset
  // 7200 gives 90000, hence 1970-01-02.
  const std::int64_t rest = (now.unix_seconds - floor_div(now.unix_seconds, 86400) * 86400) +
                            (now.offset_seconds - floor_div(now.offset_seconds, 86400) * 86400);
  return date_from_days(days + rest / 86400);
}

Date date_minus_days(const Date& date, std::int64_t days) {
  const std::int64_t start = days_from_date(date);
  // The bound is moved by the days instead of subtracting first, so even an extreme count cannot
  // overflow; a negative count moves forward.
  if (days > 0 ? start < first_day + days : start > last_day + days) fatal_stop("date out of range");
  return date_from_days(start - days);
}

std::string format_date(const Date& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(date.year), date.month, date.day);
  return text;
}

}  // namespace platform
