#include "platform/trusted_path.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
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

// Runs a reentrant lookup (getgrgid_r, getpwnam_r, ...) with a buffer that grows until the entry
// fits: 0 when an entry was found, ENOENT when there is none, else the lookup's error.
template <class Entry, class Lookup>
int look_up(Entry& entry, std::vector<char>& buffer, Lookup lookup) {
  for (buffer.resize(4096);; buffer.resize(buffer.size() * 2)) {
    Entry* found = nullptr;
    const int code = lookup(&entry, buffer.data(), buffer.size(), &found);
    if (code == ERANGE && buffer.size() < (1u << 24)) continue;
    if (code == 0 && found == nullptr) return ENOENT;
    return code;
  }
}

// The account database is walked through one position that the whole process shares.
std::mutex account_walk;

// Whether no account but `owner` has `gid` as its primary group; `members` counts the owner's.
// False when the walk fails midway.
bool only_owner_has_primary_group(gid_t gid, uid_t owner, int& members) {
  std::lock_guard lock(account_walk);
  ::setpwent();
  passwd account{};
  std::vector<char> buffer;
  int code = 0;
  while ((code = look_up(account, buffer, [](passwd* e, char* b, std::size_t n, passwd** r) {
            return ::getpwent_r(e, b, n, r);
          })) == 0) {
    if (account.pw_gid != gid) continue;
    if (account.pw_uid != owner) break;
    ++members;
  }
  ::endpwent();
  return code == ENOENT;
}

// A group whose one member is the folder's owner counts as that owner: with a group per user and
// umask 002 every folder of a home is group-writable. Its member list may name only the owner and
// no other account may have it as primary group; a group that cannot be looked up, or that has no
// member at all, counts as others.
bool group_holds_only(gid_t gid, uid_t owner) {
  group entry{};
  std::vector<char> buffer;
  if (look_up(entry, buffer, [gid](group* e, char* b, std::size_t n, group** r) {
        return ::getgrgid_r(gid, e, b, n, r);
      }) != 0)
    return false;
  int members = 0;
  for (char** name = entry.gr_mem; name != nullptr && *name != nullptr; ++name, ++members) {
    passwd account{};
    std::vector<char> account_buffer;
    const char* wanted = *name;
    if (look_up(account, account_buffer, [wanted](passwd* e, char* b, std::size_t n, passwd** r) {
          return ::getpwnam_r(wanted, e, b, n, r);
        }) != 0 ||
        account.pw_uid != owner)
      return false;
  }
  return only_owner_has_primary_group(gid, owner, members) && members > 0;
}

bool others_can_write(const struct stat& st) {
  if ((st.st_mode & S_IWOTH) != 0) return true;
  return (st.st_mode & S_IWGRP) != 0 && !group_holds_only(st.st_gid, st.st_uid);
}

bool owned_by_user_or_root(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

Status judge_own(const struct stat& st, const fs::path& folder) {
  if (st.st_uid != ::geteuid() || others_can_write(st)) return fail(folder_not_safe(folder));
  return {};
}

// The folder as the system reaches it, every link on the way resolved (the part that does not
// exist yet is kept as written), and the folders that held those links.
struct Walk {
  fs::path path = "/";
  std::vector<fs::path> link_folders;
};

Result<Walk> walk(const fs::path& folder) {
  Walk out;
  std::vector<fs::path> ahead;  // the names still to walk, the next one last
  // Names go in reversed, so /a/b is stored as b, a and a is taken first. A link's target lands on
  // top of the names still waiting and is therefore walked before them.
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
      // A relative target continues from out.path, still the folder that holds the link: with
      // /a/b/l pointing to ../c, the walk goes back to /a and ends at /a/c.
      if (target.is_absolute()) out.path = "/";
      push(target);
      continue;
    }
    out.path = next;
  }
  return out;
}

// Resolved because check_way_up compares it with link-free paths; a home reached through a link
// would otherwise not match.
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
      if (!owned_by_user_or_root(st) || others_can_write(st)) return fail(folder_not_safe(folder));
    } else if (!gone(errno)) {
      return system_failure(folder, errno);
    }
    if (folder == folder.root_path()) return {};
    folder = folder.parent_path();
  }
}

// The folder where its links lead, judged by `check_leaf`, then the folders above it and above
// every link on the way.
template <class CheckLeaf>
Status check_walked(const fs::path& folder, CheckLeaf check_leaf) {
  auto walked = walk(folder);
  if (!walked) return fail(walked.error());
  if (auto leaf = check_leaf(walked->path); !leaf) return leaf;
  const auto home = trusted_home();
  if (auto up = check_way_up(walked->path.parent_path(), home); !up) return up;
  for (const fs::path& held : walked->link_folders)
    if (auto up = check_way_up(held, home); !up) return up;
  return {};
}

}  // namespace

std::string folder_not_safe(const fs::path& folder) {
  return "Folder not safe: " + folder.string() + " can be changed by other users";
}

Status check_own_folder(const fs::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return gone(errno) ? Status{} : system_failure(folder, errno);
  return judge_own(st, folder);
}

Status check_own_folder(int fd, const fs::path& folder) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return system_failure(folder, errno);
  if (!S_ISDIR(st.st_mode)) return system_failure(folder, ENOTDIR);
  return judge_own(st, folder);
}

Status check_trusted_path(const fs::path& folder) {
  return check_walked(folder, [](const fs::path& leaf) { return check_own_folder(leaf); });
}

Status check_trusted_sticky_folder(const fs::path& folder) {
  return check_walked(folder, [](const fs::path& leaf) -> Status {
    struct stat st {};
    if (::lstat(leaf.c_str(), &st) != 0) return system_failure(leaf, errno);
    if (!S_ISDIR(st.st_mode)) return system_failure(leaf, ENOTDIR);
    if ((st.st_mode & S_ISVTX) != 0 && owned_by_user_or_root(st)) return {};
    return judge_own(st, leaf);
  });
}

}  // namespace platform
