/*
 * Turns the record and one instant into a snapshot, and a snapshot into JSON. build_snapshot
 * supplies the shared record under its lock and the current time; make_snapshot then computes from
 * its arguments alone. Counts are looked up by the text of the date, so a day without an entry
 * counts as 0.
 */
#include "snapshot.h"

#include "app_state.h"
#include "json_writer.h"

namespace app_lib {
namespace {

std::uint32_t count_of(const History& history, const std::string& day) {
  auto it = history.find(day);
  return it == history.end() ? 0 : it->second;
}

std::uint32_t streak_of(const History& history, const platform::Date& today, std::uint32_t goal) {
  // With a goal of 0 even days without an entry would meet it, so at least one glass is required.
  const std::uint32_t g = goal == 0 ? 1 : goal;
  platform::Date day = today;
  // A day still in progress does not break the streak. With goal 8 and counts of 3 today, 8
  // yesterday, 9 before that and then 2, the walk starts yesterday and gives 2.
  if (count_of(history, platform::format_date(day)) < g) day = platform::date_minus_days(day, 1);
  // Each counted day is a distinct entry, so the walk ends within the history's size.
  std::uint32_t streak = 0;
  while (streak < history.size() && count_of(history, platform::format_date(day)) >= g) {
    ++streak;
    day = platform::date_minus_days(day, 1);
  }
  return streak;
}

}  // namespace

Snapshot make_snapshot(const Data& data, const platform::LocalNow& now) {
  const platform::Date today = platform::local_date(now);
  Snapshot snapshot;
  for (int d = 6; d >= 0; --d) {
    std::string day = platform::format_date(platform::date_minus_days(today, d));
    const std::uint32_t count = count_of(data.history, day);
    snapshot.week.push_back(WeekEntry{std::move(day), count});
  }
  snapshot.settings = data.settings;
  // The loop ends with d = 0, so the last entry is today's.
  snapshot.today = snapshot.week.back().count;
  snapshot.streak = streak_of(data.history, today, data.settings.goal);
  snapshot.nextDue = data.nextDue;
  snapshot.pausedUntil = data.pausedUntil;
  snapshot.now = now.unix_seconds;
  return snapshot;
}

Snapshot build_snapshot(AppState& state) {
  auto data = state.data.lock();
  return make_snapshot(*data, platform::local_now());
}

std::string snapshot_to_json(const Snapshot& snapshot) {
  JsonWriter out(JsonWriter::Style::compact);
  out.begin_object();
  out.key("settings");
  write_settings(out, snapshot.settings);
  out.key("today");
  out.integer(snapshot.today);
  out.key("week");
  out.begin_array();
  for (const auto& entry : snapshot.week) {
    out.begin_object();
    out.key("date");
    out.text(entry.date);
    out.key("count");
    out.integer(entry.count);
    out.end_object();
  }
  out.end_array();
  out.key("streak");
  out.integer(snapshot.streak);
  out.key("nextDue");
  out.integer(snapshot.nextDue);
  out.key("pausedUntil");
  out.integer(snapshot.pausedUntil);
  out.key("now");
  out.integer(snapshot.now);
  out.end_object();
  return out.str();
}

}  // namespace app_lib
