/*
 * Wraps the platform's file calls so that failures come back as results.
 */
#include "installer_files.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/files.h"

namespace setup {

platform::Status write_file_or_remove(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
  return platform::write_new_file(path, bytes, mode);
}

platform::Status remove_file_if_present(const std::filesystem::path& path) {
  // ENOENT passes as success, so removing the same file twice succeeds both times.
  if (std::remove(path.c_str()) != 0 && errno != ENOENT) return platform::fail(std::system_category().message(errno));
  return {};
}

platform::Result<bool> file_equals(const std::filesystem::path& path, std::string_view expected) {
  auto bytes = platform::read_file_bytes(path);
  // A failed read is an error, not false, so "differs" and "unreadable" stay apart.
  if (!bytes) return platform::fail(bytes.error());
  return *bytes == expected;
}

}  // namespace setup
