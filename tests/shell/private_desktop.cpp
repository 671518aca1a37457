// Every run of the shell tests gets its own desktop: private HOME and XDG folders, its own
// Xvfb display and its own session bus, so nothing touches the real user's session.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

pid_t spawn(std::vector<std::string> argv, int keep_fd) {
  pid_t pid = fork();
  if (pid == 0) {
    // A test that dies takes its display and bus with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (int fd = 3; fd < 256; ++fd)
      if (fd != keep_fd) close(fd);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Reads one line that a child writes to the pipe when it is ready.
std::string read_line(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

class PrivateDesktop : public testing::Environment {
 public:
  void SetUp() override {
    // A test may start this binary again as a child: the child shares its parent's desktop.
    if (std::getenv("HYDREL_TEST_DESKTOP")) return;
    char pattern[] = "/tmp/hydrel-shell-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // The XDG folders lie inside the home, as a user's do: the way up to the home is trusted.
    setenv("HOME", root_.c_str(), 1);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "XDG_RUNTIME_DIR", "TMPDIR"}) {
      fs::path folder = root_ / name;
      fs::create_directories(folder);
      fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
      setenv(name, folder.c_str(), 1);
    }
    // Both registry hives inside the private root too (as root the default machine hive would be writable).
    fs::create_directories(root_ / "hklm");
    setenv("HYDREL_REGISTRY_HKLM_DIR", (root_ / "hklm").c_str(), 1);
    unsetenv("HYDREL_REGISTRY_HKCU_DIR");
    setenv("HYDREL_TEST_DESKTOP", root_.c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    unsetenv("WEBKIT_INSPECTOR_SERVER");
    unsetenv("WAYLAND_DISPLAY");
    setenv("GDK_BACKEND", "x11", 1);

    int display_pipe[2];
    ASSERT_EQ(pipe(display_pipe), 0);
    xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(display_pipe[1]), "-screen", "0", "1280x800x24", "-nolisten",
                   "tcp"},
                  display_pipe[1]);
    close(display_pipe[1]);
    std::string display = read_line(display_pipe[0]);
    close(display_pipe[0]);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    setenv("DISPLAY", (":" + display).c_str(), 1);

    int bus_pipe[2];
    ASSERT_EQ(pipe(bus_pipe), 0);
    bus_ = spawn({"dbus-daemon", "--session", "--nofork", "--nosyslog", "--print-address=" + std::to_string(bus_pipe[1])},
                 bus_pipe[1]);
    close(bus_pipe[1]);
    std::string address = read_line(bus_pipe[0]);
    close(bus_pipe[0]);
    ASSERT_FALSE(address.empty()) << "dbus-daemon did not start";
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }

  void TearDown() override {
    for (pid_t pid : {bus_, xvfb_}) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

 private:
  fs::path root_;
  pid_t xvfb_ = -1;
  pid_t bus_ = -1;
};

const auto* const kDesktop = testing::AddGlobalTestEnvironment(new PrivateDesktop);

}  // namespace
