#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include "platform/unique_fd.h"

namespace platform {
namespace {

std::mutex override_mutex;
std::optional<std::vector<std::string>> override_args;

// /proc reports a size of 0 for its files, so read it as a stream rather than by size.
std::vector<std::string> read_proc_cmdline() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    args.emplace_back(bytes, start, end - start);
    start = end + 1;
  }
  return args;
}

}  // namespace

std::vector<std::string> command_line_args() {
  {
    std::lock_guard lock(override_mutex);
    if (override_args) return *override_args;
  }
  return read_proc_cmdline();
}

void set_command_line_args_for_testing(std::optional<std::vector<std::string>> args) {
  std::lock_guard lock(override_mutex);
  override_args = std::move(args);
}

}  // namespace platform

namespace platform {
namespace {

// In the forked children only async-signal-safe calls: write the errno and leave.
[[noreturn]] void report_and_exit(int fd, int error) {
  (void)!::write(fd, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

Status spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& working_folder) {
  // Everything the children need is prepared before the fork.
  std::vector<std::string> argv_text;
  argv_text.push_back(program.string());
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string folder = working_folder.string();

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(std::system_category().message(errno));
  UniqueFd read_end(fds[0]), write_end(fds[1]);

  // Twice forked: the middle child ends at once, so the program is adopted by init (or the
  // session's subreaper) and nobody here has to wait for it.
  pid_t middle = ::fork();
  if (middle < 0) return fail(std::system_category().message(errno));
  if (middle == 0) {
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild < 0) report_and_exit(write_end.get(), errno);
    if (grandchild > 0) ::_exit(0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) report_and_exit(write_end.get(), errno);
    ::execv(argv[0], argv.data());
    report_and_exit(write_end.get(), errno);
  }
  write_end.close();
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes on a successful exec; otherwise it brings the child's errno.
  int error = 0;
  ssize_t n;
  while ((n = ::read(read_end.get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (n == static_cast<ssize_t>(sizeof error)) return fail(std::system_category().message(error));
  return {};
}

}  // namespace platform
