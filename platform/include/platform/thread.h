#pragma once
// Threads with a chosen stack size and name.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/result.h"

namespace platform {

class Thread {
 public:
  struct Handle;
  explicit Thread(std::unique_ptr<Handle> handle);
  Thread(Thread&&) noexcept;
  Thread& operator=(Thread&&) noexcept;
  // A thread that was never joined is detached.
  ~Thread();

 private:
  friend void thread_join(Thread& thread);
  std::unique_ptr<Handle> handle_;
};

// Starts `body` on a new thread with `stack_bytes` of stack; the name (at most 15 bytes are
// kept) shows in the system's thread lists. The error is the system's description.
Result<Thread> thread_spawn_with_stack(const std::string& name, std::size_t stack_bytes, std::function<void()> body);

// Waits until the thread's body has returned.
void thread_join(Thread& thread);

}  // namespace platform
