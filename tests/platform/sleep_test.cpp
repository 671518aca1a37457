/*
 * Checks that the platform's sleep lasts its full time under a stream of signals, and that a test
 * can replace the wait with a function of its own.
 */
#include "platform/sleep.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Atomic because the handler adds to it on the sleeping thread while the test reads it on another.
std::atomic<int> signals_seen{0};
void count_signal(int) { signals_seen.fetch_add(1); }

TEST(ThreadSleep, SignalsDoNotCutItShort) {
  // A handler without SA_RESTART makes clock_nanosleep return EINTR at every signal.
  struct sigaction action {};
  action.sa_handler = count_signal;
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

  using namespace std::chrono;
  std::atomic<bool> done{false};
  nanoseconds slept{};
  std::thread sleeper([&] {
    const auto start = steady_clock::now();
    platform::thread_sleep(300ms);
    slept = steady_clock::now() - start;
    done = true;
  });
  const pthread_t target = sleeper.native_handle();
  // A signal every 5 ms interrupts the 300 ms sleep dozens of times; resuming with the full time
  // instead of the remainder would keep this loop running.
  while (!done) {
    pthread_kill(target, SIGUSR1);
    std::this_thread::sleep_for(5ms);
  }
  sleeper.join();
  // Restored only after the join, since the default action of SIGUSR1 ends the whole process.
  sigaction(SIGUSR1, &previous, nullptr);

  EXPECT_GT(signals_seen.load(), 0);
  EXPECT_GE(slept, 300ms);
}

TEST(ThreadSleep, ATestSleeperReplacesTheWait) {
  std::chrono::nanoseconds asked{};
  platform::set_sleep_for_testing([&](std::chrono::nanoseconds d) { asked = d; });
  const auto start = std::chrono::steady_clock::now();
  platform::thread_sleep(std::chrono::hours(1));
  // The replacement holds a reference to a local variable, so it must be taken out before the test
  // returns.
  platform::set_sleep_for_testing({});
  EXPECT_EQ(asked, std::chrono::hours(1));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
