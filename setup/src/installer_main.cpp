#include "installer_main.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "commands.h"
#include "install_location.h"
#include "install_paths.h"
#include "installer_context.h"
#include "installer_files.h"
#include "installer_state.h"
#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "recovery.h"
#include "shell/builder.h"
#include "uninstaller_copy.h"

namespace setup {
namespace {

namespace fs = std::filesystem;

bool has_argument(const std::vector<std::string>& args, std::string_view wanted) {
  return std::find(args.begin() + std::min<std::size_t>(1, args.size()), args.end(), wanted) != args.end();
}

// A running program cannot delete its own file, so the uninstall runs from a copy, started where
// no other user can change it. True when the copy has started.
bool relaunch_from_temporary_copy(const fs::path& program) {
  const auto folder = uninstaller_copy_folder();
  if (!folder) return false;
  const fs::path copy = *folder / uninstaller_copy_name();
  auto bytes = platform::read_file_bytes(program);
  if (!bytes) platform::fatal_stop("cannot read the running program " + program.string() + ": " + bytes.error());
  if (!write_file_or_remove(copy, *bytes, 0755)) return false;
  return platform::spawn_detached(copy, {"--maintenance"}, *folder).has_value();
}

// Only the temporary copy, where it was put, under the name it was given.
void delete_temporary_copy(const fs::path& program) {
  if (is_uninstaller_copy(program)) ::unlink(program.c_str());
}

[[noreturn]] void end_process(int code) {
  // Worker threads may still wait on a dialog: end without static destructors.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace

void installer_main() {
  auto program = platform::current_exe();
  if (!program) platform::fatal_stop("cannot find the running program: " + program.error());
  // Before the install location is read: a run killed midway may still have to remove it.
  recover_interrupted_runs(*program);
  auto recorded = read_install_location(kUninstallKey);
  const fs::path folder = recorded ? *recorded : default_install_folder();
  const std::vector<std::string> args = platform::command_line_args();
  const bool maintenance = has_argument(args, "--maintenance");

  bool remove = true;
  if (!maintenance) {
    if (same_path(*program, folder / kUninstallerFile) && read_install_location(kUninstallKey) &&
        relaunch_from_temporary_copy(*program))
      end_process(0);
    remove = has_argument(args, "--uninstall");
  }

  auto builder = shell::make_builder();
  builder->window_event_handler(prevent_close_while_busy);
  builder->command_dispatcher(dispatch_installer_command);
  shell::AppContext context = shell::build_context_on_config_thread([] {
    return hydrel_setup_config::build_installer_context(hydrel_setup_config::hydrel_setup_page_assets());
  });
  auto app = builder->build(std::move(context));
  if (!app) platform::fatal_stop("Hydrel Setup: " + app.error());
  // Managed before the loop runs, so the first page call finds it.
  (*app)->manage_state(std::make_shared<Session>(folder, remove));

  shell::app_run(**app);
  if (maintenance) delete_temporary_copy(*program);
  end_process(0);
}

}  // namespace setup
