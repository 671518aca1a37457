/*
 * Runs a function on a new pthread with a chosen stack size, owned by a movable Thread.
 * thread_join waits and clears joinable, so a second join does nothing and the destructor detaches
 * only a thread that was not joined.
 */
#include "platform/thread.h"

#include <pthread.h>

#include <cstring>
#include <exception>

#include "platform/fatal.h"

namespace platform {

struct Thread::Handle {
  pthread_t id{};
  bool joinable = true;
};

Thread::Thread(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
Thread::Thread(Thread&&) noexcept = default;
Thread& Thread::operator=(Thread&&) noexcept = default;

Thread::~Thread() {
  if (handle_ && handle_->joinable) pthread_detach(handle_->id);
}

Result<Thread> thread_spawn_with_stack(const std::string& name, std::size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return fail(std::strerror(rc));
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  // On the heap because the new thread may outlive this call; once started, it owns and frees the
  // function.
  auto* owned = new std::function<void()>(std::move(body));
  auto handle = std::make_unique<Thread::Handle>();
  if (rc == 0)
    rc = pthread_create(
        &handle->id, &attr,
        [](void* data) -> void* {
          std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(data));
          try {
            (*run)();
          } catch (const std::exception& e) {
            fatal_stop(e.what());
          }
          return nullptr;
        },
        owned);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // No thread took the function over, so it is freed here.
    delete owned;
    return fail(std::strerror(rc));
  }
  // Linux allows 15 characters plus the terminator and refuses a longer name outright.
  pthread_setname_np(handle->id, name.substr(0, 15).c_str());
  return Thread(std::move(handle));
}

void thread_join(Thread& thread) {
  if (!thread.handle_ || !thread.handle_->joinable) return;
  pthread_join(thread.handle_->id, nullptr);
  thread.handle_->joinable = false;
}

}  // namespace platform
