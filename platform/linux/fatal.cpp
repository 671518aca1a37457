/*
 * Writes the message straight to the stderr descriptor, continuing after partial writes and giving
 * up on failure, then exits with status 101.
 */
#include "platform/fatal.h"

#include <unistd.h>

#include <string>

namespace platform {

void fatal_stop(std::string_view message) {
  std::string line(message);
  line += '\n';
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ::_exit(101);
}

}  // namespace platform
