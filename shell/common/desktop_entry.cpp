#include "shell/desktop_entry.h"

#include <glib.h>

#include "platform/files.h"

namespace shell {
namespace {

// The Exec value with its %% escapes undone, as GLib's launcher expands field codes before it
// splits the line; nullopt for any other field code.
std::optional<std::string> without_field_codes(std::string_view exec) {
  std::string out;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] == '%' && (i + 1 == exec.size() || exec[++i] != '%')) return std::nullopt;
    out += exec[i];
  }
  return out;
}

}  // namespace

std::string desktop_string_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<std::vector<std::string>> desktop_entry_exec_args(std::string_view text) {
  g_autoptr(GKeyFile) entry = g_key_file_new();
  if (!g_key_file_load_from_data(entry, text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
  g_autofree char* exec = g_key_file_get_string(entry, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
  if (exec == nullptr) return std::nullopt;
  auto line = without_field_codes(exec);
  if (!line) return std::nullopt;
  g_auto(GStrv) argv = nullptr;
  if (!g_shell_parse_argv(line->c_str(), nullptr, &argv, nullptr)) return std::nullopt;
  std::vector<std::string> args;
  for (char** arg = argv; *arg != nullptr; ++arg) args.emplace_back(*arg);
  return args;
}

std::optional<std::vector<std::string>> desktop_file_exec_args(const std::filesystem::path& path) {
  if (!platform::is_plain_file(path)) return std::nullopt;
  auto text = platform::read_file_bytes(path);
  if (!text) return std::nullopt;
  return desktop_entry_exec_args(*text);
}

platform::Status desktop_entry_can_start(const std::filesystem::path& program) {
  // The whole path is searched, so a % in a parent folder refuses the program too.
  if (program.native().find('%') == std::string::npos) return {};
  return platform::fail("A desktop entry cannot start a program whose path contains %: " + program.string());
}

}  // namespace shell
