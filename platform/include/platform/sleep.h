#pragma once
#include <chrono>
#include <functional>

namespace platform {

// Sleeps the calling thread for the whole duration; signals never cut it short.
void thread_sleep(std::chrono::nanoseconds duration);

// Tests replace the sleep (for example to advance a fake clock instead); empty restores it.
void set_sleep_for_testing(std::function<void(std::chrono::nanoseconds)> sleeper);

}  // namespace platform
