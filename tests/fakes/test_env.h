#pragma once
// A private home for each test and a wall clock under the test's control.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace fakes {

// HOME is a fresh temporary folder for the object's life, and the XDG folders point into it.
class PrivateHome {
 public:
  PrivateHome();
  ~PrivateHome();
  PrivateHome(const PrivateHome&) = delete;
  PrivateHome& operator=(const PrivateHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path data_home() const { return root_ / "data"; }
  // Where the application keeps hydrel.json.
  std::filesystem::path state_file() const { return data_home() / "app.hydrel.desktop" / "hydrel.json"; }

 private:
  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// platform::local_now answers from here while the object lives. Create it before any thread
// that reads the clock starts, and destroy it after they end.
class TestClock {
 public:
  explicit TestClock(std::int64_t unix_seconds, std::int32_t offset_seconds = 0);
  ~TestClock();
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;

  void set(std::int64_t unix_seconds) { unix_.store(unix_seconds); }
  void set_offset(std::int32_t offset_seconds) { offset_.store(offset_seconds); }
  void advance(std::int64_t seconds) { unix_.fetch_add(seconds); }
  std::int64_t now() const { return unix_.load(); }

 private:
  std::atomic<std::int64_t> unix_;
  std::atomic<std::int32_t> offset_;
};

// The Unix time of a local wall-clock time under a fixed offset.
std::int64_t unix_at(int year, unsigned month, unsigned day, int hour, int minute, std::int32_t offset_seconds = 0);

}  // namespace fakes
