#include "autostart_entry.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <glib.h>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/trusted_path.h"

namespace shell {
namespace {

// Characters that force an argument into quotes in an Exec value.
bool reserved(char c) {
  // '%' is missing on purpose: desktop_exec_value doubles it, which needs no quotes.
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  return kReserved.find(c) != std::string_view::npos;
}

// The entry's file name comes from the product name, so it must stay one plain name.
platform::Result<std::filesystem::path> entry_path(const std::string& app_name) {
  // The explicit length 2 keeps the NUL in the searched set; a plain literal would end before it.
  // A '/' would lead out of the autostart folder.
  if (app_name.empty() || app_name == "." || app_name == ".." ||
      app_name.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
    return platform::fail("invalid application name for an autostart entry: " + app_name);
  auto config = platform::config_home();
  if (!config) return platform::fail(config.error());
  return *config / "autostart" / (app_name + ".desktop");
}

// A plain file whose Exec runs exactly the program and its arguments, the program named by the
// same path or by another one to the same file (the running program's path has its links
// resolved, the installer's has not).
bool entry_is_ours(const std::filesystem::path& entry, const AutostartConfig& config) {
  auto args = desktop_file_exec_args(entry);
  if (!args || !std::equal(args->begin() + 1, args->end(), config.args.begin(), config.args.end())) return false;
  const std::filesystem::path started = args->front();
  if (started == config.program) return true;
  std::error_code ec;
  return std::filesystem::equivalent(started, config.program, ec);
}

}  // namespace

// Two layers are applied: each argument is quoted for Exec, then the whole line is escaped as a
// string value. The argument a$b becomes "a\$b" and is stored as "a\\$b"; desktop_entry_value
// undoes the outer layer and desktop_exec_args the inner one.
std::string desktop_exec_value(const std::vector<std::string>& args) {
  std::string exec;
  for (const auto& arg : args) {
    std::string literal;
    for (char c : arg) literal += c == '%' ? std::string("%%") : std::string(1, c);
    if (!exec.empty()) exec += ' ';
    // An empty argument goes the quoted way and becomes "", since written bare it would vanish
    // from the list.
    if (!literal.empty() && std::none_of(literal.begin(), literal.end(), reserved)) {
      exec += literal;
      continue;
    }
    exec += '"';
    for (char c : literal) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') exec += '\\';
      exec += c;
    }
    exec += '"';
  }
  return desktop_string_value(exec);
}

platform::Result<std::filesystem::path> autostart_entry_path(const std::string& app_name) { return entry_path(app_name); }

std::string autostart_entry_text(const AutostartConfig& config) {
  std::vector<std::string> exec{config.program.string()};
  exec.insert(exec.end(), config.args.begin(), config.args.end());
  return "[Desktop Entry]\nType=Application\nName=" + desktop_string_value(config.app_name) +
         "\nExec=" + desktop_exec_value(exec) + "\n";
}

platform::Status check_autostart_entry_writable(const AutostartConfig& config) {
  if (auto startable = desktop_entry_can_start(config.program); !startable) return startable;
  // The desktop starts whatever is at the program's path then: nobody else may be able to put it there.
  if (auto trusted = platform::check_trusted_path(config.program.parent_path()); !trusted) return trusted;
  auto path = entry_path(config.app_name);
  if (!path) return platform::fail(path.error());
  auto present = platform::something_at(*path);
  if (!present) return platform::fail(present.error());
  if (*present && !entry_is_ours(*path, config))
    return platform::fail("An autostart entry that " + config.app_name + " did not write is in the way: " +
                          path->string());
  return {};
}

platform::Status write_autostart_entry(const AutostartConfig& config) {
  if (auto writable = check_autostart_entry_writable(config); !writable) return writable;
  auto path = entry_path(config.app_name);
  const std::string text = autostart_entry_text(config);
  // Equal bytes mean no write at all. Any difference, such as a Hidden=true line added by a
  // startup tool, gets the entry replaced and that line dropped.
  if (auto current = platform::read_file_bytes(*path); current && *current == text) return {};
  if (auto made = platform::make_private_folder_tree(path->parent_path()); !made) return made;
  // Renamed over the name, so a link that appeared meanwhile is replaced, never written through.
  return platform::replace_file_atomic(*path, text);
}

platform::Status remove_autostart_entry(const AutostartConfig& config) {
  auto path = entry_path(config.app_name);
  if (!path) return platform::fail(path.error());
  if (!entry_is_ours(*path, config)) return {};
  if (std::remove(path->c_str()) != 0 && errno != ENOENT) return platform::fail(std::system_category().message(errno));
  return {};
}

bool autostart_entry_in_force(const std::string& app_name) {
  auto path = entry_path(app_name);
  if (!path) return false;
  g_autoptr(GKeyFile) entry = g_key_file_new();
  if (!g_key_file_load_from_file(entry, path->c_str(), G_KEY_FILE_NONE, nullptr)) return false;
  constexpr const char* group = G_KEY_FILE_DESKTOP_GROUP;
  auto flag = [&](const char* key, bool absent) {
    g_autoptr(GError) error = nullptr;
    const bool value = g_key_file_get_boolean(entry, group, key, &error);
    // GLib sets the error for a missing key and for a value that is not a boolean; both take the
    // default, so an entry with neither key counts as switched on.
    return error ? absent : value;
  };
  return !flag(G_KEY_FILE_DESKTOP_KEY_HIDDEN, false) && flag("X-GNOME-Autostart-enabled", true);
}

}  // namespace shell
