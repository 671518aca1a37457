#include "shell/autostart.h"

#include <algorithm>
#include <optional>

#include "autostart_entry.h"
#include "platform/registry.h"

namespace shell {
namespace {

namespace reg = platform::registry;

constexpr std::string_view kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr std::string_view kApprovedKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
// The local-machine hive first; the user's own when that one refuses.
constexpr reg::Hive kHives[] = {reg::Hive::LocalMachine, reg::Hive::CurrentUser};

// "\"<program>\" --background"
std::string run_value_data(const AutostartConfig& config) {
  std::string data = "\"" + config.program.string() + "\"";
  for (const auto& arg : config.args) data += " " + arg;
  return data;
}

// A value that is not there, or that the hive does not let us read, counts as absent.
platform::Result<std::optional<reg::Value>> read_value(reg::Hive hive, std::string_view key, const std::string& name) {
  auto value = reg::get_value(hive, key, name);
  if (value) return *value;
  if (value.error() == reg::kNotFound || value.error() == reg::kAccessDenied) return std::nullopt;
  return platform::fail(value.error());
}

// The StartupApproved rule: any non-zero byte among the last 8 marks the entry disabled.
bool marks_disabled(const reg::Value& value) {
  if (value.type != reg::Type::Binary) return false;
  const auto& bytes = value.bytes;
  auto tail = bytes.size() > 8 ? bytes.end() - 8 : bytes.begin();
  return std::any_of(tail, bytes.end(), [](std::uint8_t b) { return b != 0; });
}

struct RunState {
  bool enabled = false;
  std::string command_line;  // of the value in force, local machine first
};

platform::Result<RunState> read_run_state(const AutostartConfig& config) {
  RunState state;
  bool found = false, disabled = false;
  for (reg::Hive hive : kHives) {
    auto run = read_value(hive, kRunKey, config.app_name);
    if (!run) return platform::fail(run.error());
    if (*run && (*run)->is_text() && !found) {
      found = true;
      state.command_line = (*run)->text;
    }
    auto mark = read_value(hive, kApprovedKey, config.app_name);
    if (!mark) return platform::fail(mark.error());
    if (*mark && marks_disabled(**mark)) disabled = true;
  }
  state.enabled = found && !disabled;
  return state;
}

// The desktop starts the program at log-on through the XDG entry, so it follows the Run value.
// The entry runs our own argument list: a value in force that is not ours (another copy's, or
// text of unknown form) gets no entry made from its text.
platform::Status keep_entry_in_step(const AutostartConfig& config, const RunState& state) {
  if (state.enabled && state.command_line == run_value_data(config)) return write_autostart_entry(config);
  return remove_autostart_entry(config);
}

platform::Status sync_entry(const AutostartConfig& config) {
  auto state = read_run_state(config);
  if (!state) return platform::fail(state.error());
  return keep_entry_in_step(config, *state);
}

platform::Status mark_approved(reg::Hive hive, const std::string& name) {
  auto exists = reg::key_exists(hive, kApprovedKey);
  if (!exists) return platform::fail(exists.error());
  if (!*exists) return {};
  std::vector<std::uint8_t> enabled(12, 0);
  enabled[0] = 0x02;
  return reg::set_value(hive, kApprovedKey, name, reg::Value::binary(std::move(enabled)));
}

}  // namespace

platform::Result<bool> autostart_is_enabled(const AutostartConfig& config) {
  auto state = read_run_state(config);
  if (!state) return platform::fail(state.error());
  // The query only reads: an entry that a startup tool switched off, or that the user deleted,
  // is a switch-off made outside the program, as a StartupApproved mark is on Windows.
  return state->enabled && autostart_entry_in_force(config.app_name);
}

platform::Status autostart_sync_entry(const AutostartConfig& config) { return sync_entry(config); }

platform::Status autostart_enable(const AutostartConfig& config) {
  // Refused before the Run value is written, so that a refusal leaves everything as it was.
  if (auto writable = check_autostart_entry_writable(config); !writable) return writable;
  const std::string data = run_value_data(config);
  for (reg::Hive hive : kHives) {
    auto written = reg::set_value(hive, kRunKey, config.app_name, reg::Value::string(data));
    if (!written) {
      if (hive == reg::Hive::LocalMachine && written.error() == reg::kAccessDenied) continue;
      return written;
    }
    if (auto marked = mark_approved(hive, config.app_name); !marked) return marked;
    break;
  }
  return sync_entry(config);
}

platform::Status autostart_disable(const AutostartConfig& config) {
  // Only a value that is there needs deleting, so a local-machine hive that refuses changes does
  // not matter unless it holds the value; then the value stays in force and that is reported.
  platform::Status outcome;
  for (reg::Hive hive : kHives) {
    auto run = read_value(hive, kRunKey, config.app_name);
    if (!run) {
      if (outcome) outcome = platform::fail(run.error());
      continue;
    }
    if (!*run) continue;
    auto deleted = reg::delete_value(hive, kRunKey, config.app_name);
    if (!deleted && deleted.error() != reg::kNotFound && outcome) outcome = deleted;
  }
  auto synced = sync_entry(config);
  if (!outcome) return outcome;
  return synced;
}

}  // namespace shell
