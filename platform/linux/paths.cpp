/*
 * Finds a user's data, config, cache, desktop and temporary folders from environment variables,
 * and the running program's path from /proc. Folder variables pass through env_folder, so an
 * unset, empty or relative one counts as absent and the next choice is tried. Where HOME is needed
 * and unusable the answer is the error "unknown path"; temp_dir needs no HOME and ends at /tmp.
 */
#include "platform/paths.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace platform {
namespace {

// A folder named by the environment; relative values are ignored, as the XDG rules ask.
std::optional<std::filesystem::path> env_folder(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

Result<std::filesystem::path> xdg_folder(const char* variable, const char* below_home) {
  if (auto folder = env_folder(variable)) return *folder;
  if (auto home = env_folder("HOME")) return *home / below_home;
  return fail("unknown path");
}

}  // namespace

Result<std::filesystem::path> app_data_dir(const std::string& identifier) {
  auto base = xdg_folder("XDG_DATA_HOME", ".local/share");
  if (!base) return base;
  return *base / identifier;
}

Result<std::filesystem::path> desktop_dir() {
  if (auto folder = env_folder("XDG_DESKTOP_DIR")) return *folder;
  auto home = env_folder("HOME");
  if (!home) return fail("unknown path");
  // xdg-user-dirs writes lines such as XDG_DESKTOP_DIR="$HOME/Schreibtisch".
  if (auto config = config_home()) {
    std::ifstream in(*config / "user-dirs.dirs");
    std::string line;
    constexpr std::string_view kKey = "XDG_DESKTOP_DIR=\"";
    while (std::getline(in, line)) {
      // The size test wants at least one character after the opening quote, which would otherwise
      // pass for the closing one too.
      if (!line.starts_with(kKey) || line.size() < kKey.size() + 1 || line.back() != '"') continue;
      std::string value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
      // Six characters are "$HOME/" with its slash. Were the slash kept, the rest would be an
      // absolute path and operator/ would discard the home folder.
      if (value.starts_with("$HOME/")) return *home / value.substr(6);
      if (value.starts_with("/")) return std::filesystem::path(value);
    }
  }
  return *home / "Desktop";
}

Result<std::filesystem::path> config_home() { return xdg_folder("XDG_CONFIG_HOME", ".config"); }

Result<std::filesystem::path> cache_home() { return xdg_folder("XDG_CACHE_HOME", ".cache"); }

std::filesystem::path temp_dir() { return env_folder("TMPDIR").value_or("/tmp"); }

Result<std::filesystem::path> current_exe() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(ec.message());
  return path;
}

}  // namespace platform
