#pragma once
// A value behind its own plain lock: the only way to reach it is through lock().
#include <mutex>
#include <utility>

namespace app_lib {

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  class Ref {
   public:
    Ref(std::mutex& m, T& v) : lock_(m), value_(&v) {}
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }
    // Releases the lock early; the Ref must not be used afterwards.
    void unlock() { lock_.unlock(); }

   private:
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  Ref lock() { return Ref(mutex_, value_); }

 private:
  std::mutex mutex_;
  T value_{};
};

}  // namespace app_lib
