#include "record_check.h"

#include <algorithm>
#include <set>

#include "install.h"
#include "install_location.h"
#include "install_paths.h"
#include "platform/trusted_path.h"
#include "uninstall.h"

namespace setup {
namespace {

namespace fs = std::filesystem;

std::unexpected<std::string> names(const std::string& what) {
  return platform::fail("it names what no run of this installer writes: " + what);
}

platform::Status files_among(const std::vector<RunFile>& files, const std::set<fs::path>& allowed) {
  for (const RunFile& f : files)
    if (!allowed.contains(f.path)) return names(f.path.string());
  return {};
}

}  // namespace

platform::Status check_record(const RunRecord& r) {
  // Every install folder is named Hydrel: the default one, and a picked one gets the name added.
  if (!valid_install_folder(r.folder) || r.folder.filename() != "Hydrel") return names("the folder " + r.folder.string());
  if (auto trusted = platform::check_trusted_path(r.folder); !trusted) return trusted;
  auto made = install_paths(r.folder);
  if (!made) return platform::fail(made.error());
  const InstallPaths& paths = *made;
  const std::set<fs::path> links{paths.start_menu_link, paths.desktop_link};
  const std::set<fs::path> entries{paths.uninstall_entry, paths.earlier_uninstall_entry()};

  const bool install = r.kind == RunRecord::Kind::Install;
  std::set<fs::path> files{paths.program(), paths.icon()};
  if (install) {
    files.insert({paths.uninstaller(), paths.start_menu_link, paths.desktop_link,
                  temporary_state_file(paths.state_file), paths.uninstall_entry});
  } else {
    files.insert(paths.state_file);
  }
  if (auto among = files_among(r.files, files); !among) return among;
  if (auto among = files_among(r.links, links); !among) return among;
  if (auto among = files_among(r.entries, entries); !among) return among;
  if (!r.uninstaller.path.empty() && r.uninstaller.path != paths.uninstaller()) return names(r.uninstaller.path.string());
  if (!r.state_temporary.empty() && r.state_temporary != temporary_state_file(paths.state_file))
    return names(r.state_temporary.string());

  if (r.uninstall_key != paths.uninstall_key) return names("the key " + r.uninstall_key);
  if (r.run_key != paths.run_key) return names("the key " + r.run_key);
  for (const RunValue& v : r.key_values) {
    const auto ours = [&](bool desktop_link) {
      const auto expected = uninstall_key_values(paths, desktop_link);
      return std::any_of(expected.begin(), expected.end(),
                         [&](const RunValue& e) { return e.name == v.name && e.value == v.value; });
    };
    if (!ours(false) && !ours(true)) return names("the value " + v.name + " of " + r.uninstall_key);
  }
  if (r.run_value && !(install ? *r.run_value == startup_command_line(r.folder) : is_installed_run_value(r.folder, *r.run_value)))
    return names("the Run value " + *r.run_value);
  return {};
}

}  // namespace setup
