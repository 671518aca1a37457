/*
 * Escapes values for desktop files and reads them back. Reading takes two steps in a fixed order:
 * desktop_entry_value finds the key and undoes the string escapes, then desktop_exec_args splits
 * what is left into arguments. Text that does not parse gives nullopt, with no reason attached.
 */
#include "shell/desktop_entry.h"

#include "platform/files.h"

namespace shell {
namespace {

std::string unescape_string_value(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (text[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      // An unknown escape keeps its backslash, so \$ reaches desktop_exec_args intact.
      default: out += '\\', out += text[i];
    }
  }
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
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

std::optional<std::vector<std::string>> desktop_exec_args(std::string_view line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  const std::size_t n = line.size();
  for (;;) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    std::string arg;
    if (line[i] == '"') {
      for (++i;; ++i) {
        if (i >= n) return std::nullopt;  // no closing quote
        if (line[i] == '"') break;
        // Inside quotes a backslash escapes just these four characters; before another one it is
        // an ordinary character and stays in the argument.
        if (line[i] == '\\' && i + 1 < n && std::string_view("\"`$\\").find(line[i + 1]) != std::string_view::npos) ++i;
        arg += line[i];
      }
      ++i;
      // A closing quote must end the argument: "a"b is refused, not joined to ab.
      if (i < n && line[i] != ' ' && line[i] != '\t') return std::nullopt;
    } else {
      while (i < n && line[i] != ' ' && line[i] != '\t') arg += line[i++];
    }
    std::string literal;
    for (std::size_t k = 0; k < arg.size(); ++k) {
      // %% becomes one %, while a single % stays, so a field code such as %U comes out as an
      // argument of its own and counts in the list's size.
      if (arg[k] == '%' && k + 1 < arg.size() && arg[k + 1] == '%') ++k;
      literal += arg[k];
    }
    args.push_back(std::move(literal));
  }
  // Callers take the first argument without testing for an empty list, so this must stay.
  if (args.empty()) return std::nullopt;
  return args;
}

std::optional<std::string> desktop_entry_value(std::string_view text, std::string_view key) {
  bool in_group = false;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    // Cut off before the line is judged, so each continue below moves on; a last line without a
    // line break empties the text.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Another group's header ends the search area, so an Exec under a desktop action is not
      // taken for the main one.
      in_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_group) continue;
    std::size_t eq = line.find('=');
    // The whole name must match: Name[de] is not Name. The first match wins.
    if (eq == std::string_view::npos || trimmed(line.substr(0, eq)) != key) continue;
    return unescape_string_value(trimmed(line.substr(eq + 1)));
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> desktop_file_exec_args(const std::filesystem::path& path) {
  if (!platform::is_plain_file(path)) return std::nullopt;
  auto text = platform::read_file_bytes(path);
  if (!text) return std::nullopt;
  auto exec = desktop_entry_value(*text, "Exec");
  if (!exec) return std::nullopt;
  return desktop_exec_args(*exec);
}

platform::Status desktop_entry_can_start(const std::filesystem::path& program) {
  // The whole path is searched, so a % in a parent folder refuses the program too.
  if (program.native().find('%') == std::string::npos) return {};
  return platform::fail("A desktop entry cannot start a program whose path contains %: " + program.string());
}

}  // namespace shell
