#pragma once
// Test helpers for who may change a file: another user of the machine (the tests run as root, so
// chown plays one), a file's mode, and a umask for one scope.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace test_support {

inline constexpr uid_t kOtherUser = 65534;  // nobody

// Only root can give a file away.
inline bool can_play_other_user() { return ::geteuid() == 0; }

inline bool give_to_other_user(const std::filesystem::path& path) {
  return ::lchown(path.c_str(), kOtherUser, kOtherUser) == 0;
}

inline mode_t mode_bits(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

}  // namespace test_support
