#include "autostart_entry.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <glib.h>

#include "platform/files.h"
#include "platform/paths.h"

namespace shell {
namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// Characters that force an argument into quotes in an Exec value.
bool reserved(char c) {
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  return kReserved.find(c) != std::string_view::npos;
}

// The entry's file name comes from the product name, so it must stay one plain name.
platform::Result<std::filesystem::path> entry_path(const std::string& app_name) {
  if (app_name.empty() || app_name == "." || app_name == ".." ||
      app_name.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
    return platform::fail("invalid application name for an autostart entry: " + app_name);
  auto config = platform::config_home();
  if (!config) return platform::fail(config.error());
  return *config / "autostart" / (app_name + ".desktop");
}

}  // namespace

std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  const std::size_t n = line.size();

  // The program name: up to the closing quote, or to the first blank; no escapes.
  std::string program;
  if (i < n && line[i] == '"') {
    std::size_t end = line.find('"', 1);
    program = line.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
    i = end == std::string_view::npos ? n : end + 1;
  } else {
    while (i < n && !blank(line[i])) program += line[i++];
  }
  args.push_back(std::move(program));

  for (;;) {
    while (i < n && blank(line[i])) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || !blank(line[i]))) {
      if (line[i] == '\\') {
        std::size_t count = 0;
        while (i < n && line[i] == '\\') ++count, ++i;
        if (i < n && line[i] == '"') {
          arg.append(count / 2, '\\');
          if (count % 2 == 1) arg += line[i++];  // an escaped quote; an even run leaves the quote to toggle
        } else {
          arg.append(count, '\\');
        }
      } else if (line[i] == '"') {
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += line[i++];
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::string desktop_exec_value(const std::vector<std::string>& args) {
  std::string exec;
  for (const auto& arg : args) {
    std::string literal;
    for (char c : arg) literal += c == '%' ? std::string("%%") : std::string(1, c);
    if (!exec.empty()) exec += ' ';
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

platform::Status write_autostart_entry(const std::string& app_name, std::string_view command_line) {
  auto path = entry_path(app_name);
  if (!path) return platform::fail(path.error());
  const std::string text = "[Desktop Entry]\nType=Application\nName=" + desktop_string_value(app_name) +
                           "\nExec=" + desktop_exec_value(split_command_line(command_line)) + "\n";
  if (auto current = platform::read_file_bytes(*path); current && *current == text) return {};
  if (auto made = platform::make_folder_tree(path->parent_path()); !made) return made;
  return platform::write_file_atomic(*path, text);
}

platform::Status remove_autostart_entry(const std::string& app_name) {
  auto path = entry_path(app_name);
  if (!path) return platform::fail(path.error());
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
    return error ? absent : value;
  };
  return !flag(G_KEY_FILE_DESKTOP_KEY_HIDDEN, false) && flag("X-GNOME-Autostart-enabled", true);
}

}  // namespace shell
