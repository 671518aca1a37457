#include "run_value.h"

#include "platform/registry.h"
#include "shell/autostart.h"

namespace setup {
namespace {

namespace reg = platform::registry;

std::optional<std::string> text_of(const platform::Result<reg::Value>& value) {
  if (!value) return std::nullopt;
  if (value->is_text()) return value->text;
  if (value->type != reg::Type::MultiString) return std::nullopt;
  std::string text;
  for (std::size_t i = 0; i < value->texts.size(); ++i) text += (i ? "\n" : "") + value->texts[i];
  return text;
}

// The entry exists while a Run value is in force in either hive; the machine's comes first.
platform::Status entry_follows_run_values(std::string_view run_key) {
  for (reg::Hive hive : {reg::Hive::LocalMachine, reg::Hive::CurrentUser})
    if (auto text = text_of(reg::get_value(hive, run_key, kRunValueName)))
      return shell::write_autostart_entry(std::string(kRunValueName), *text);
  return shell::remove_autostart_entry(std::string(kRunValueName));
}

}  // namespace

std::optional<std::string> read_run_value(std::string_view run_key) {
  return text_of(reg::get_value(reg::Hive::CurrentUser, run_key, kRunValueName));
}

platform::Status write_run_value(std::string_view run_key, const std::string& command_line) {
  if (auto written = reg::set_value(reg::Hive::CurrentUser, run_key, kRunValueName, reg::Value::string(command_line));
      !written)
    return written;
  return entry_follows_run_values(run_key);
}

platform::Status delete_run_value(std::string_view run_key) {
  if (auto deleted = reg::delete_value(reg::Hive::CurrentUser, run_key, kRunValueName); !deleted) return deleted;
  return entry_follows_run_values(run_key);
}

}  // namespace setup
