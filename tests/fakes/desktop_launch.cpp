/*
 * Starts a program through GLib from a desktop entry and shows which arguments reached it. A shell
 * script takes the program's place and writes its own path and its arguments to a record, each
 * ended by a NUL byte. The launch waits for the script to end before the record is split back into
 * strings, so both must be given the same record path, and the script must be in place first.
 */
#include "desktop_launch.h"

#include <gio/gdesktopappinfo.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>


namespace fakes {

const std::vector<HostileName>& hostile_folder_names() {
  static const std::vector<HostileName> names = {
      {"double quotes", "apps \"beta\"", false},
      {"escaped quote", "x\\\"y", false},
      {"backslash", "a\\b", false},
      {"dollar", "$HOME", false},
      {"backtick", "`id`", false},
      {"semicolon", "a;b", false},
      {"line feed", "two\nlines", false},
      {"leading hyphen", "-x", false},
      {"trailing space", "apps ", false},
      {"blank and quote", "' \"", false},
      {"percent", "100%", true},
      {"field code", "%f", true},
      {"not UTF-8", "caf\xE9", true},
  };
  return names;
}

void make_argument_recorder(const std::filesystem::path& path, const std::filesystem::path& record) {
  // An existing file or link at the path is replaced, not written through.
  std::filesystem::remove(path);
  // The record's path is the test's own and holds no single quote.
  std::ofstream(path) << "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\0' \"$a\"; done > '" << record.string()
                      << "'\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

std::optional<std::vector<std::string>> glib_launch(const std::filesystem::path& entry,
                                                    const std::filesystem::path& record) {
  // A record left by an earlier launch would otherwise pass for this one's when nothing gets
  // started.
  std::filesystem::remove(record);
  // Launched from a child process: GLib's launch starts a worker thread that reads the
  // environment, which the test process goes on changing.
  const pid_t launcher = ::fork();
  if (launcher == 0) {
    // GLib announces a launch on the session bus; the test's launches reach no real session.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    g_autoptr(GDesktopAppInfo) info = g_desktop_app_info_new_from_filename(entry.c_str());
    if (!info) {
      std::cerr << "GLib does not load " << entry << "\n";
      ::_exit(1);
    }
    GPid pid = 0;
    auto started = [](GDesktopAppInfo*, GPid child, gpointer out) { *static_cast<GPid*>(out) = child; };
    g_autoptr(GError) error = nullptr;
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib would detach the program, and the wait below could
    // not hold the reading back until the record is complete.
    if (!g_desktop_app_info_launch_uris_as_manager(info, nullptr, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                                   nullptr, started, &pid, &error)) {
      std::cerr << "GLib does not launch " << entry << ": " << error->message << "\n";
      ::_exit(1);
    }
    ::waitpid(pid, nullptr, 0);
    ::_exit(0);
  }
  int status = 0;
  if (launcher < 0 || ::waitpid(launcher, &status, 0) != launcher || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  std::ifstream in(record, std::ios::binary);
  std::vector<std::string> args;
  // Splitting at NUL keeps a line feed inside an argument; a record that was never written gives
  // an empty list, not nullopt.
  for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
  return args;
}

}  // namespace fakes
