#include "platform/process.h"

#include <fstream>
#include <iterator>
#include <mutex>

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
