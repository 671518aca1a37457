#pragma once
// Tasks handed to the GLib main loop from any thread; they run on the loop thread in the order
// they were handed over.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace shell::gtk {

class LoopQueue : public std::enable_shared_from_this<LoopQueue> {
 public:
  // The calling thread becomes the loop thread.
  LoopQueue();

  bool on_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }
  void post(std::function<void()> task);
  // Runs directly on the loop thread; elsewhere waits until the loop has run it, or until the
  // queue is closed (the task then never runs).
  void run_and_wait(std::function<void()> task);
  // The loop has ended: queued and later tasks are dropped and every waiter is released.
  void close();

 private:
  void drain();

  const std::thread::id loop_thread_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::deque<std::function<void()>> tasks_;
  bool scheduled_ = false;
  bool closed_ = false;
};

}  // namespace shell::gtk
