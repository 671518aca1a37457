#pragma once
// Test helpers: an environment variable set for one scope (TZ also re-read), and the error
// text of a result.
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

namespace test_support {

class ScopedEnv {
 public:
  // nullopt unsets the variable.
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = ::getenv(name_.c_str())) old_ = old;
    apply(value);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() { apply(old_); }

 private:
  void apply(const std::optional<std::string>& value) {
    if (value) ::setenv(name_.c_str(), value->c_str(), 1);
    else ::unsetenv(name_.c_str());
    if (name_ == "TZ") ::tzset();
  }
  std::string name_;
  std::optional<std::string> old_;
};

// Empty when the result holds a value.
template <class Result>
std::string error_of(const Result& result) {
  return result ? std::string() : result.error();
}

}  // namespace test_support
