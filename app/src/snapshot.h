#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "state_file.h"

namespace app_lib {

struct AppState;

struct WeekEntry {
  std::string date;
  std::uint32_t count = 0;
  bool operator==(const WeekEntry&) const = default;
};

struct Snapshot {
  Settings settings;
  std::uint32_t today = 0;
  std::vector<WeekEntry> week;  // seven days, oldest first, ending today
  std::uint32_t streak = 0;
  std::int64_t nextDue = 0;
  std::int64_t pausedUntil = 0;
  std::int64_t now = 0;
};

// Pure part of the snapshot: everything derived from one record at one instant.
Snapshot make_snapshot(const Data& data, const platform::LocalNow& now);
// Takes the data lock for the whole build; the caller must not hold it.
Snapshot build_snapshot(AppState& state);
// Compact JSON, members in order.
std::string snapshot_to_json(const Snapshot& snapshot);

}  // namespace app_lib
