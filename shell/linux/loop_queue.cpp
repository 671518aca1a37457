/*
 * Hands work from any thread to the GLib main loop. post queues a task and schedules a single idle
 * source for the whole batch, which drain then runs outside the lock; run_and_wait adds a wait on
 * top of post, and close releases the waiters.
 */
#include "loop_queue.h"

#include <glib.h>

#include <exception>
#include <string>

#include "platform/fatal.h"

namespace shell::gtk {

LoopQueue::LoopQueue() : loop_thread_(std::this_thread::get_id()) {}

void LoopQueue::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  tasks_.push_back(std::move(task));
  if (scheduled_) return;
  scheduled_ = true;
  // The source holds the queue alive until it has run.
  auto* self = new std::shared_ptr<LoopQueue>(shared_from_this());
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::shared_ptr<LoopQueue>*>(data))->drain();
        return G_SOURCE_REMOVE;
      },
      self, [](gpointer data) { delete static_cast<std::shared_ptr<LoopQueue>*>(data); });
}

void LoopQueue::drain() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(tasks_);
    // Cleared in the same locked step as the swap, so a task posted while the batch runs schedules
    // a new source and is not stranded in the queue.
    scheduled_ = false;
  }
  for (auto& task : batch) {
    try {
      task();
    } catch (const std::exception& e) {
      platform::fatal_stop(std::string("a task on the event loop failed: ") + e.what());
    }
  }
}

void LoopQueue::run_and_wait(std::function<void()> task) {
  if (on_loop_thread()) {
    task();
    return;
  }
  // All waiters share one condition variable, so each needs its own flag to know that its task is
  // the one that finished.
  auto finished = std::make_shared<bool>(false);
  post([this, finished, task = std::move(task)] {
    task();
    std::lock_guard lock(mutex_);
    *finished = true;
    done_.notify_all();
  });
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return *finished || closed_; });
}

void LoopQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  tasks_.clear();
  done_.notify_all();
}

}  // namespace shell::gtk
