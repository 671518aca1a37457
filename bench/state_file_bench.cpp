// Prints the time of load_state plus save_state for state files of 60 and of 10,000 days.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/paths.h"
#include "state_file.h"

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

bool measure(const std::filesystem::path& folder, int days, int rounds) {
  app_lib::Data data;
  // Each day back from 2025-03-05 is a distinct key, so 60 days reach 2025-01-05 and the history
  // holds exactly that many entries.
  for (int i = 0; i < days; ++i)
    data.history[platform::format_date(platform::date_minus_days({2025, 3, 5}, i))] = static_cast<std::uint32_t>(i % 12);
  data.nextDue = 1741181400;
  const auto path = folder / "hydrel.json";
  // This untimed save makes sure the first timed load finds a file.
  app_lib::save_state(path, data);

  Clock::duration load{}, save{};
  for (int round = 0; round < rounds; ++round) {
    const auto t0 = Clock::now();
    app_lib::Data loaded = app_lib::load_state(path);
    const auto t1 = Clock::now();
    app_lib::save_state(path, loaded);
    const auto t2 = Clock::now();
    // The comparison comes after the last clock reading, so it adds to neither time.
    if (loaded != data) {
      std::fprintf(stderr, "%d days: the file did not read back\n", days);
      return false;
    }
    load += t1 - t0;
    save += t2 - t1;
  }
  std::printf("%6d days (%7ju bytes): load+save %9.1f us  (load %8.1f us, save %8.1f us), mean of %d\n", days,
              static_cast<std::uintmax_t>(std::filesystem::file_size(path)), micros(load + save) / rounds,
              micros(load) / rounds, micros(save) / rounds, rounds);
  return true;
}

}  // namespace

int main() {
  std::string pattern = (platform::temp_dir() / "hydrel-bench-XXXXXX").string();
  // mkdtemp replaces the X's inside the string itself, so the pattern afterwards holds the real
  // folder name.
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path folder = pattern;
  // If the small run fails, the large one is skipped, but the folder is still removed below.
  const bool ok = measure(folder, 60, 1000) && measure(folder, 10'000, 100);
  std::error_code ignored;
  // With an error code, a failed removal neither throws nor changes the exit status.
  std::filesystem::remove_all(folder, ignored);
  return ok ? 0 : 1;
}
