#include "uninstall.h"

#include <system_error>

#include "app_image.h"
#include "install_location.h"
#include "installer_files.h"
#include "installer_state.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "run_value.h"
#include "shortcuts.h"

namespace setup {
namespace {

namespace fs = std::filesystem;
namespace reg = platform::registry;

bool registered_here(const InstallPaths& paths) {
  auto recorded = read_install_location(paths.uninstall_key);
  return recorded && same_path(*recorded, paths.folder) && !is_link(paths.folder);
}

// The installed program must be the one this uninstaller carries, and not running.
platform::Status program_is_ours_and_idle(const fs::path& program) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(program, ec))) return {};
  auto same = file_equals(program, embedded_app_image());
  if (!same) return platform::fail(same.error());
  if (!*same) return platform::fail("Different version");
  // A running program refuses to be opened for writing (ETXTBSY).
  if (!platform::probe_open_for_writing(program)) return platform::fail("running");
  return {};
}

platform::Result<std::uint32_t> read_desktop_link(const InstallPaths& paths) {
  auto value = reg::get_value(reg::Hive::CurrentUser, paths.uninstall_key, "DesktopLink");
  if (!value) return platform::fail(value.error());
  if (value->type != reg::Type::Dword) return platform::fail("The data type of DesktopLink is not supported.");
  return value->dword;
}

platform::Status remove_run_value_if_ours(const InstallPaths& paths) {
  auto text = read_run_value(paths.run_key);
  if (!text) return {};
  const std::string program = paths.program().string();
  if (*text != startup_command_line(paths.folder) && *text != program + " --background") return {};
  return delete_run_value(paths);
}

}  // namespace

platform::Status run_uninstall(const InstallPaths& paths, bool erase) {
  if (!registered_here(paths)) return platform::fail("Not registered");
  if (auto idle = program_is_ours_and_idle(paths.program()); !idle) return idle;
  set_stage(32);

  if (auto exists = reg::key_exists(reg::Hive::CurrentUser, paths.uninstall_key); !exists || !*exists)
    return platform::fail(exists ? std::string(reg::kNotFound) : exists.error());
  auto desktop_link = read_desktop_link(paths);
  if (!desktop_link) return platform::fail(desktop_link.error());
  if (*desktop_link == 1)
    if (auto removed = remove_shortcut_if_ours(paths.desktop_link, paths.program()); !removed) return removed;
  if (auto removed = remove_shortcut_if_ours(paths.start_menu_link, paths.program()); !removed) return removed;
  if (auto removed = remove_run_value_if_ours(paths); !removed) return removed;
  set_stage(66);

  if (auto removed = remove_file_if_present(paths.program()); !removed) return removed;
  if (auto removed = remove_icon_if_ours(paths.icon()); !removed) return removed;
  if (erase)
    if (auto removed = remove_file_if_present(paths.state_file); !removed) return removed;
  set_stage(92);

  if (auto removed = remove_file_if_present(paths.uninstaller()); !removed) return removed;
  std::error_code ignored;
  fs::remove(paths.folder, ignored);  // stays when the user keeps files in it
  if (auto deleted = reg::delete_key(reg::Hive::CurrentUser, paths.uninstall_key); !deleted) return deleted;
  return remove_uninstall_entry_if_ours(paths);
}

}  // namespace setup
