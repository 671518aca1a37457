/*
 * Manages the two places that start the program at login: a value under the Run key and a desktop
 * autostart entry. Writing and deleting change the registry value first and sync the entry
 * afterwards, so a failed registry step leaves the entry alone.
 */
#include "run_value.h"

#include "install_location.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "shell/desktop_entry.h"

namespace setup {

namespace reg = platform::registry;

shell::AutostartConfig startup_autostart(const std::filesystem::path& folder) {
  return shell::AutostartConfig{std::string(kRunValueName), folder / kProgramFile, {"--background"}};
}

// Startup is free only if neither place is taken; a failure to look is returned as an error, not
// taken as free.
platform::Status check_startup_free(const InstallPaths& paths) {
  // Reading creates no key.
  if (reg::get_value(reg::Hive::CurrentUser, paths.run_key, kRunValueName)) return platform::fail("Startup entry exists");
  auto entry = shell::autostart_entry_path(std::string(kRunValueName));
  if (!entry) return platform::fail(entry.error());
  auto present = platform::something_at(*entry);
  if (!present) return platform::fail(present.error());
  if (*present) return platform::fail("Startup entry exists");
  return {};
}

// nullopt covers both a missing value and one that is not text.
std::optional<std::string> read_run_value(std::string_view run_key) {
  auto value = reg::get_value(reg::Hive::CurrentUser, run_key, kRunValueName);
  if (!value) return std::nullopt;
  return registry_text(*value);
}

platform::Status write_run_value(const InstallPaths& paths) {
  if (auto written = reg::set_value(reg::Hive::CurrentUser, paths.run_key, kRunValueName,
                                    reg::Value::string(startup_command_line(paths.folder)));
      !written)
    return written;
  return shell::autostart_sync_entry(startup_autostart(paths.folder));
}

platform::Status delete_run_value(const InstallPaths& paths) {
  // The sync comes second so that it runs with the value already gone.
  if (auto deleted = reg::delete_value(reg::Hive::CurrentUser, paths.run_key, kRunValueName); !deleted) return deleted;
  return sync_startup_entry(paths);
}

platform::Status sync_startup_entry(const InstallPaths& paths) {
  return shell::autostart_sync_entry(startup_autostart(paths.folder));
}

}  // namespace setup
