#include "platform/files.h"

#include "platform/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace platform {
namespace {

std::string system_error_text(int code) { return std::system_category().message(code); }

std::unexpected<std::string> last_error() { return fail(system_error_text(errno)); }

// Removes the temporary file unless the rename has taken it over.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const std::filesystem::path& path() const { return path_; }
  void release() { path_.clear(); }

 private:
  std::filesystem::path path_;
};

std::filesystem::path temporary_name(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const std::string name = "." + target.filename().string() + "." + std::to_string(::getpid()) + "-" +
                           std::to_string(counter.fetch_add(1)) + "-" + std::to_string(ts.tv_nsec) + ".tmp";
  return target.parent_path() / name;
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return last_error();
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  if (path.filename().empty()) return fail(system_error_text(EISDIR));
  std::filesystem::path tmp_path;
  int raw = -1;
  // O_EXCL: a name that happens to exist (another writer's) is never reused.
  for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
    tmp_path = temporary_name(path);
    raw = ::open(tmp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (raw < 0 && errno != EEXIST) return last_error();
  }
  if (raw < 0) return last_error();
  UniqueFd fd(raw);
  TemporaryFile tmp(tmp_path);

  if (auto written = write_all(fd.get(), bytes); !written) return written;
  if (::fsync(fd.get()) != 0) return last_error();
  if (!fd.close()) return last_error();
  if (::rename(tmp.path().c_str(), path.c_str()) != 0) return last_error();
  tmp.release();

  // The new content is in place; syncing the folder only makes the rename itself durable, so a
  // failure here cannot be reported as "target left as it was".
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
  return {};
}

Status write_new_file(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode)));
  if (!fd.valid()) return last_error();
  Status written = write_all(fd.get(), bytes);
  if (written && ::fsync(fd.get()) != 0) written = last_error();
  if (written && !fd.close()) written = last_error();
  if (!written) {
    fd = UniqueFd();
    ::unlink(path.c_str());
  }
  return written;
}

Status probe_open_for_writing(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return last_error();
  return {};
}

Status make_folder_tree(const std::filesystem::path& folder) {
  if (folder.empty()) return {};
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(ec.message());
  return {};
}

}  // namespace platform
