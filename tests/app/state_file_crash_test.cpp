// A save killed at any moment leaves hydrel.json holding a whole record: the old or the new.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "platform/files.h"
#include "state_file.h"
#include "test_env.h"

namespace {

namespace fs = std::filesystem;
using app_lib::Data;

Data record_with_days(int days, std::int64_t next_due) {
  Data data;
  data.nextDue = next_due;
  for (int i = 0; i < days; ++i) data.history["2025-01-" + std::to_string(10 + i)] = static_cast<std::uint32_t>(i);
  return data;
}

TEST(StateFileCrash, KilledSavesLeaveTheOldOrTheNewRecord) {
  const fakes::PrivateHome home;
  const fs::path path = home.state_file();
  // Different sizes, so that a torn or mixed file could not pass for either.
  const Data small = record_with_days(2, 1), large = record_with_days(50, 2);
  const std::string small_text = app_lib::state_to_text(small), large_text = app_lib::state_to_text(large);
  app_lib::save_state(path, small);

  using namespace std::chrono;
  const auto start = steady_clock::now();
  for (int i = 0; i < 10; ++i) app_lib::save_state(path, i % 2 ? small : large);
  const auto per_save = duration_cast<microseconds>(steady_clock::now() - start) / 10;
  std::printf("one save takes about %lld us\n", static_cast<long long>(per_save.count()));

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  // Kill within the next few saves, so that most kills land inside one.
  std::uniform_int_distribution<long long> delay(0, 3 * per_save.count() + 50);
  for (int round = 0; round < 200; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      for (unsigned n = 0;; ++n) {
        app_lib::save_state(path, n % 2 ? small : large);
        if (n == 0) (void)!::write(ready[1], "s", 1);
      }
    }
    ::close(ready[1]);
    char started = 0;
    ASSERT_EQ(::read(ready[0], &started, 1), 1);
    ::close(ready[0]);
    std::this_thread::sleep_for(microseconds(delay(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    const auto bytes = platform::read_file_bytes(path);
    ASSERT_TRUE(bytes) << "round " << round << ", seed " << seed;
    ASSERT_TRUE(*bytes == small_text || *bytes == large_text) << "round " << round << ", seed " << seed;
    ASSERT_TRUE(app_lib::parse_state_text(*bytes)) << "round " << round;
  }

  // Killed saves may leave their temporary files; a later save adds none and replaces the record.
  std::size_t stale = 0;
  for (const auto& entry : fs::directory_iterator(path.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name == "hydrel.json") continue;
    EXPECT_NE(name, "hydrel.hydrel-installing");
    ++stale;
  }
  std::printf("%zu of 200 kills left a temporary file\n", stale);
  app_lib::save_state(path, large);
  EXPECT_EQ(platform::read_file_bytes(path), large_text);
  EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator())),
            stale + 1);
}

}  // namespace
