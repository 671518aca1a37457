#include "platform/trusted_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinks = 40;  // as the kernel's own path walk

std::unexpected<std::string> system_failure(const fs::path& path, int code) {
  return fail(path.string() + ": " + std::system_category().message(code));
}

bool gone(int code) { return code == ENOENT || code == ENOTDIR; }

bool others_can_write(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// The folder as the system reaches it, every link on the way resolved (the part that does not
// exist yet is kept as written), and the folders that held those links.
struct Walk {
  fs::path path = "/";
  std::vector<fs::path> link_folders;
};

Result<Walk> walk(const fs::path& folder) {
  Walk out;
  std::vector<fs::path> ahead;  // the names still to walk, the next one last
  auto push = [&ahead](const fs::path& path) {
    const fs::path relative = path.relative_path();
    std::vector<fs::path> names(relative.begin(), relative.end());
    ahead.insert(ahead.end(), names.rbegin(), names.rend());
  };
  push(folder);
  bool missing = false;
  int links = 0;
  while (!ahead.empty()) {
    const fs::path name = std::move(ahead.back());
    ahead.pop_back();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      out.path = out.path.parent_path();
      continue;
    }
    const fs::path next = out.path / name;
    struct stat st {};
    if (!missing && ::lstat(next.c_str(), &st) != 0) {
      if (!gone(errno)) return system_failure(next, errno);
      missing = true;
    } else if (!missing && S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks) return system_failure(folder, ELOOP);
      std::error_code ec;
      const fs::path target = fs::read_symlink(next, ec);
      if (ec) return fail(next.string() + ": " + ec.message());
      out.link_folders.push_back(out.path);
      if (target.is_absolute()) out.path = "/";
      push(target);
      continue;
    }
    out.path = next;
  }
  return out;
}

std::optional<fs::path> trusted_home() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return std::nullopt;
  char resolved[PATH_MAX];
  if (::realpath(home, resolved) == nullptr) return std::nullopt;
  return fs::path(resolved);
}

// Every existing folder from `folder` upwards, to the home or to /; `folder` has no links left.
Status check_way_up(fs::path folder, const std::optional<fs::path>& home) {
  for (;;) {
    if (home && folder == *home) return {};
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0) {
      if ((st.st_uid != ::geteuid() && st.st_uid != 0) || others_can_write(st)) return fail(folder_not_safe(folder));
    } else if (!gone(errno)) {
      return system_failure(folder, errno);
    }
    if (folder == folder.root_path()) return {};
    folder = folder.parent_path();
  }
}

}  // namespace

std::string folder_not_safe(const fs::path& folder) {
  return "Folder not safe: " + folder.string() + " can be changed by other users";
}

Status check_own_folder(const fs::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return gone(errno) ? Status{} : system_failure(folder, errno);
  if (st.st_uid != ::geteuid() || others_can_write(st)) return fail(folder_not_safe(folder));
  return {};
}

Status check_own_folder(int fd, const fs::path& folder) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return system_failure(folder, errno);
  if (!S_ISDIR(st.st_mode)) return system_failure(folder, ENOTDIR);
  if (st.st_uid != ::geteuid() || others_can_write(st)) return fail(folder_not_safe(folder));
  return {};
}

Status check_trusted_path(const fs::path& folder) {
  auto walked = walk(folder);
  if (!walked) return fail(walked.error());
  if (auto own = check_own_folder(walked->path); !own) return own;
  const auto home = trusted_home();
  if (auto up = check_way_up(walked->path.parent_path(), home); !up) return up;
  for (const fs::path& held : walked->link_folders)
    if (auto up = check_way_up(held, home); !up) return up;
  return {};
}

}  // namespace platform
