#include "platform/files.h"

#include "permission_bits.h"
#include "platform/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <csignal>
#include <optional>
#include <system_error>

namespace platform {
namespace {

std::string system_error_text(int code) { return std::system_category().message(code); }

std::unexpected<std::string> last_error() { return fail(system_error_text(errno)); }

// ".<name>.<pid>-<counter>-<ns>.tmp"
constexpr std::string_view kTemporarySuffix = ".tmp";
std::string temporary_prefix(const std::filesystem::path& target) { return "." + target.filename().string() + "."; }

std::filesystem::path temporary_name(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const std::string name = temporary_prefix(target) + std::to_string(::getpid()) + "-" +
                           std::to_string(counter.fetch_add(1)) + "-" + std::to_string(ts.tv_nsec) +
                           std::string(kTemporarySuffix);
  return target.parent_path() / name;
}

// The writer's pid when `name` is one of the target's temporary files.
std::optional<pid_t> temporary_owner(std::string_view name, const std::string& prefix) {
  if (!name.starts_with(prefix) || !name.ends_with(kTemporarySuffix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  name.remove_suffix(kTemporarySuffix.size());
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc() || end == name.data() || pid <= 0) return std::nullopt;
  const std::string_view rest(end, name.data() + name.size() - end);
  if (rest.size() < 4 || rest.front() != '-' ||
      rest.find_first_not_of("0123456789-") != std::string_view::npos || std::count(rest.begin(), rest.end(), '-') != 2)
    return std::nullopt;
  return pid;
}


// The file that a save replaces: the path itself, or where its chain of symbolic links ends, so
// that a linked file (a dotfiles setup) stays a link and its target gets the content.
Result<std::filesystem::path> final_target(std::filesystem::path path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return path;
      return last_error();
    }
    if (!S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    const std::filesystem::path link = std::filesystem::read_symlink(path, ec);
    if (ec) return fail(ec.message());
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return fail(system_error_text(ELOOP));
}

}  // namespace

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

Result<TemporaryFile> TemporaryFile::create_beside(const std::filesystem::path& target, unsigned mode) {
  return create_at(AT_FDCWD, target, mode);
}

Result<TemporaryFile> TemporaryFile::create_at(int folder, const std::filesystem::path& name, unsigned mode) {
  // The folder is held as long as the file may still have to go.
  UniqueFd held(folder == AT_FDCWD ? -1 : ::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (folder != AT_FDCWD && !held.valid()) return last_error();
  // O_EXCL: a name that happens to exist (another writer's) is never reused.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path path = temporary_name(name);
    UniqueFd fd(::openat(folder, path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         static_cast<mode_t>(mode)));
    if (fd.valid()) return TemporaryFile(std::move(held), std::move(fd), std::move(path));
    if (errno != EEXIST) return last_error();
  }
  return last_error();
}

TemporaryFile::~TemporaryFile() {
  if (!path_.empty()) ::unlinkat(folder(), path_.c_str(), 0);
}

void sync_folder_of(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

Result<bool> something_at(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT) return false;
  return last_error();
}

bool is_plain_file(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Result<std::string> read_all(int fd) {
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return last_error();
  return read_all(fd.get());
}

namespace {

// Writes a temporary file beside `name` and renames it over the name, which never follows a link.
Status replace_through_temporary(int folder, const std::filesystem::path& name, std::string_view bytes) {
  // The replacement keeps what the file is: its mode and owner; a read-only file is not replaced.
  struct stat old {};
  const bool exists = ::fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && S_ISDIR(old.st_mode)) return fail(system_error_text(EISDIR));
  const bool regular = exists && S_ISREG(old.st_mode);
  if (regular && !bits_allow_writing(old)) return fail(system_error_text(EACCES));

  auto tmp = TemporaryFile::create_at(folder, name, 0600);
  if (!tmp) return fail(tmp.error());
  if (regular) {
    // Keeping the owner is best effort: only root may give a file away, and a group the user
    // is not in cannot be kept. A change of owner clears set-id bits, so the mode comes after.
    (void)::fchown(tmp->fd(), old.st_uid, old.st_gid);
    if (::fchmod(tmp->fd(), old.st_mode & 07777) != 0) return last_error();
  }
  if (auto written = write_all(tmp->fd(), bytes); !written) return written;
  if (::fsync(tmp->fd()) != 0) return last_error();
  if (!tmp->close()) return last_error();
  if (::renameat(folder, tmp->path().c_str(), folder, name.c_str()) != 0) return last_error();
  tmp->keep();

  // The new content is in place; syncing the folder only makes the rename itself durable, so a
  // failure here cannot be reported as "target left as it was".
  if (folder == AT_FDCWD)
    sync_folder_of(name);
  else
    ::fsync(folder);
  return {};
}

}  // namespace

Status write_file_atomic(const std::filesystem::path& requested, std::string_view bytes) {
  if (requested.filename().empty()) return fail(system_error_text(EISDIR));
  auto target = final_target(requested);
  if (!target) return fail(target.error());
  return replace_through_temporary(AT_FDCWD, *target, bytes);
}

Status replace_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  if (path.filename().empty()) return fail(system_error_text(EISDIR));
  return replace_through_temporary(AT_FDCWD, path, bytes);
}

Status replace_file_atomic_at(int folder, const std::filesystem::path& name, std::string_view bytes) {
  if (name.filename().empty() || name.has_parent_path()) return fail(system_error_text(EINVAL));
  return replace_through_temporary(folder, name, bytes);
}

Status write_new_file(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
  // The bytes go to a temporary file first, so that a process killed midway never leaves a
  // partial file under the final name; the rename refuses a name that exists.
  auto tmp = TemporaryFile::create_beside(path, mode);
  if (!tmp) return fail(tmp.error());
  if (auto written = write_all(tmp->fd(), bytes); !written) return written;
  if (::fsync(tmp->fd()) != 0) return last_error();
  if (!tmp->close()) return last_error();
  if (::renameat2(AT_FDCWD, tmp->path().c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
    tmp->keep();
  } else {
    // A file system without the no-replace rename: a hard link refuses an existing name too.
    if (errno != EINVAL && errno != ENOSYS) return last_error();
    if (::link(tmp->path().c_str(), path.c_str()) != 0) return last_error();
  }
  sync_folder_of(path);
  return {};
}

Status probe_open_for_writing(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return last_error();
  return {};
}

void remove_stale_temporaries(const std::filesystem::path& target, pid_t ended_writer) {
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) remove_stale_temporaries_at(dir.get(), target.filename(), ended_writer);
}

void remove_stale_temporaries_at(int folder, const std::filesystem::path& name, pid_t ended_writer) {
  const std::string prefix = temporary_prefix(name);
  // The listing gets a descriptor of its own, which closedir closes.
  UniqueFd own(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  DIR* listing = own.valid() ? ::fdopendir(own.get()) : nullptr;
  if (listing == nullptr) return;
  own.release();
  ::rewinddir(listing);
  while (const dirent* entry = ::readdir(listing)) {
    const auto owner = temporary_owner(entry->d_name, prefix);
    if (!owner) continue;
    // Another writer that still runs may be about to rename its file into place.
    if (*owner != ended_writer && *owner != ::getpid() && (::kill(*owner, 0) == 0 || errno == EPERM)) continue;
    struct stat st {};
    if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(folder, entry->d_name, 0);
  }
  ::closedir(listing);
}

Status make_folder_tree(const std::filesystem::path& folder, unsigned mode) {
  if (folder.empty()) return {};
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? Status{} : fail(system_error_text(ENOTDIR));
  if (errno != ENOENT) return last_error();
  if (auto parent = folder.parent_path(); parent != folder)
    if (auto made = make_folder_tree(parent, mode); !made) return made;
  if (::mkdir(folder.c_str(), static_cast<mode_t>(mode)) != 0) {
    if (errno != EEXIST) return last_error();
    // Made meanwhile by someone else (or named with a trailing separator): theirs keeps its mode.
    if (::stat(folder.c_str(), &st) != 0) return last_error();
    return S_ISDIR(st.st_mode) ? Status{} : fail(system_error_text(ENOTDIR));
  }
  // The umask may have taken bits away; set them on the folder just made, never through a link.
  if (::fchmodat(AT_FDCWD, folder.c_str(), static_cast<mode_t>(mode), AT_SYMLINK_NOFOLLOW) != 0) return last_error();
  return {};
}

Status make_private_folder_tree(const std::filesystem::path& folder) { return make_folder_tree(folder, 0700); }

}  // namespace platform
