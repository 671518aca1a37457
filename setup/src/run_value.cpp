#include "run_value.h"

#include "install_location.h"
#include "platform/registry.h"
#include "shell/autostart.h"

namespace setup {

namespace reg = platform::registry;

std::optional<std::string> read_run_value(std::string_view run_key) {
  auto value = reg::get_value(reg::Hive::CurrentUser, run_key, kRunValueName);
  if (!value) return std::nullopt;
  return registry_text(*value);
}

platform::Status write_run_value(std::string_view run_key, const std::string& command_line) {
  if (auto written = reg::set_value(reg::Hive::CurrentUser, run_key, kRunValueName, reg::Value::string(command_line));
      !written)
    return written;
  return shell::autostart_sync_entry(std::string(kRunValueName));
}

platform::Status delete_run_value(std::string_view run_key) {
  if (auto deleted = reg::delete_value(reg::Hive::CurrentUser, run_key, kRunValueName); !deleted) return deleted;
  return shell::autostart_sync_entry(std::string(kRunValueName));
}

}  // namespace setup
