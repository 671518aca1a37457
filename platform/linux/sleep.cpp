#include "platform/sleep.h"

#include <errno.h>
#include <time.h>

#include <limits>
#include <mutex>

namespace platform {
namespace {

std::mutex sleeper_mutex;
std::function<void(std::chrono::nanoseconds)> sleeper;

constexpr long nanos_per_second = 1'000'000'000;

}  // namespace

void thread_sleep(std::chrono::nanoseconds duration) {
  std::function<void(std::chrono::nanoseconds)> replaced;
  {
    std::lock_guard lock(sleeper_mutex);
    replaced = sleeper;
  }
  if (replaced) return replaced(duration);
  if (duration.count() <= 0) return;

  // An absolute deadline on the monotonic clock: a signal only makes us wait again for the
  // rest, and changes of the wall clock do not matter.
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const auto whole = duration.count() / nanos_per_second;
  const auto part = duration.count() % nanos_per_second;
  if (whole > std::numeric_limits<time_t>::max() - deadline.tv_sec - 1) {
    deadline.tv_sec = std::numeric_limits<time_t>::max();
  } else {
    deadline.tv_sec += static_cast<time_t>(whole);
    deadline.tv_nsec += static_cast<long>(part);
    if (deadline.tv_nsec >= nanos_per_second) {
      deadline.tv_nsec -= nanos_per_second;
      ++deadline.tv_sec;
    }
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

void set_sleep_for_testing(std::function<void(std::chrono::nanoseconds)> replacement) {
  std::lock_guard lock(sleeper_mutex);
  sleeper = std::move(replacement);
}

}  // namespace platform
