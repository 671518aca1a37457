// Handing work to the main loop from other threads: order, waiting, and the end of the loop.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "loop_queue.h"
#include "shell_fixture.h"

namespace {

using shell::gtk::LoopQueue;

TEST(LoopQueue, TasksFromAnotherThreadRunOnTheLoopInOrderAndWaitersGetTheirResult) {
  auto queue = std::make_shared<LoopQueue>();
  // The test's own thread plays the loop, as it is the one that pumps.
  const auto loop_thread = std::this_thread::get_id();
  std::vector<int> order;
  // Atomic because the worker sets it while this thread polls it. The other variables are written
  // by tasks on the loop thread and need no lock.
  std::atomic<bool> worker_done{false};
  bool all_on_loop = true;
  int answer = 0;

  std::thread worker([&] {
    for (int i = 0; i < 100; ++i)
      queue->post([&, i] {
        all_on_loop &= std::this_thread::get_id() == loop_thread;
        order.push_back(i);
      });
    // Waits behind the posted tasks and sees their effects.
    queue->run_and_wait([&] { answer = static_cast<int>(order.size()); });
    worker_done = true;
  });
  // Pumping has to come before the join: the worker is blocked in run_and_wait until the loop runs
  // its task, so joining first would hang.
  ASSERT_TRUE(shell_test::pump_until([&] { return worker_done.load(); }));
  worker.join();

  EXPECT_TRUE(all_on_loop);
  // The waiting task was queued after the 100 posts, so it must see all of them done.
  EXPECT_EQ(answer, 100);
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(LoopQueue, OnTheLoopThreadWaitingRunsAtOnce) {
  auto queue = std::make_shared<LoopQueue>();
  bool ran = false;
  // Nothing pumps here. If the task were queued, the loop thread would wait for itself.
  queue->run_and_wait([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(LoopQueue, ClosingReleasesAWaiterWhoseTaskNeverRuns) {
  auto queue = std::make_shared<LoopQueue>();
  std::atomic<bool> returned{false};
  bool ran = false;
  std::thread waiter([&] {
    queue->run_and_wait([&] { ran = true; });
    returned = true;
  });
  // Nobody pumps the loop: the loop "has ended".
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The pause before this gives the waiter time to queue its task and block; close() must then let
  // it return although the task has not run.
  queue->close();
  waiter.join();
  EXPECT_TRUE(returned);
  // Pumps for 20 ms after the close to show that the abandoned task does not run late, when the
  // locals it refers to might be gone.
  shell_test::pump_until([] { return false; }, std::chrono::milliseconds(20));
  EXPECT_FALSE(ran);
}

class LoopAppTest : public shell_test::ShellTest {};

TEST_F(LoopAppTest, QueriesFromAnotherThreadAnswerAsOnTheLoop) {
  auto here = app().list_monitors();
  ASSERT_TRUE(here);
  ASSERT_FALSE(here->empty());
  // The tests expect a display of 1280 by 800.
  EXPECT_EQ(here->front().full.width, 1280u);
  EXPECT_EQ(here->front().full.height, 800u);

  std::optional<platform::Result<std::vector<shell::Monitor>>> there;
  std::optional<platform::Result<std::optional<shell::Monitor>>> primary;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    EXPECT_FALSE(app().on_loop_thread());
    there = app().list_monitors();
    primary = app().monitor_primary();
    done = true;
  });
  // The loop keeps running while the worker asks, so that queries handed to it can be answered.
  ASSERT_TRUE(shell_test::pump_until([&] { return done.load(); }));
  worker.join();
  ASSERT_TRUE(*there);
  EXPECT_EQ((*there)->size(), here->size());
  EXPECT_EQ((*there)->front().work_area.width, here->front().work_area.width);
  // The first star reaches the result, the second the optional monitor inside it; both must hold
  // something.
  ASSERT_TRUE(*primary && **primary);
  EXPECT_EQ((**primary)->full.height, 800u);
}

}  // namespace
