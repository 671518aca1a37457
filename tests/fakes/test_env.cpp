/*
 * Gives a test its own home folder and its own wall clock, and undoes both when the objects end.
 * The home saves the old variables before pointing them into a new folder, and restores them
 * before deleting it. Environment and clock hook belong to the whole process, so set them up
 * before threads that read them start.
 */
#include "test_env.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/clock.h"

namespace fakes {
namespace {

constexpr const char* kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                      "XDG_RUNTIME_DIR"};

}  // namespace

PrivateHome::PrivateHome() {
  // mkdtemp rewrites the X's in place, so it needs a mutable string, and root_ is taken from it
  // afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "hydrel-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  for (const char* name : kVariables) {
    const char* value = std::getenv(name);
    // nullopt means the variable was unset, which the destructor must tell from one set to an
    // empty string.
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  // The XDG folders lie inside the home, as on a user's machine.
  setenv("HOME", root_.c_str(), 1);
  setenv("XDG_DATA_HOME", data_home().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
  setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
}

PrivateHome::~PrivateHome() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  std::error_code ignored;
  // A test may have locked the root, and remove_all could not empty it then. The error_code
  // overloads keep the destructor from throwing.
  std::filesystem::permissions(root_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(root_, ignored);
}

TestClock::TestClock(std::int64_t unix_seconds, std::int32_t offset_seconds)
    : unix_(unix_seconds), offset_(offset_seconds) {
  // The callback holds this, so the destructor must clear it before the members go.
  platform::set_clock_for_testing([this] { return platform::LocalNow{unix_.load(), offset_.load()}; });
}

TestClock::~TestClock() { platform::set_clock_for_testing({}); }

std::int64_t unix_at(int year, unsigned month, unsigned day, int hour, int minute, std::int32_t offset_seconds) {
  using namespace std::chrono;
  const sys_days date{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
  // For 2025-03-01 00:30 at offset 3600: 20148 * 86400 + 1800 - 3600 = 1740785400.
  return date.time_since_epoch().count() * 86400 + hour * 3600 + minute * 60 - offset_seconds;
}

}  // namespace fakes
