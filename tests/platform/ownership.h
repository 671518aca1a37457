#pragma once
// Test helpers for who may change a file: another user of the machine (the tests run as root, so
// chown plays one), a file's mode, and a umask for one scope.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

inline constexpr uid_t kOtherUser = 65534;  // nobody
inline constexpr gid_t kOtherGroup = 65534;  // nogroup, the primary group of nobody

// Who a group of the system's account files holds: the accounts whose primary group it is, and
// the accounts its member list names.
struct GroupFacts {
  gid_t gid = 0;
  std::set<std::string> primaries, listed;
  std::set<std::string> members() const {
    std::set<std::string> all = primaries;
    all.insert(listed.begin(), listed.end());
    return all;
  }
};

// Every group of /etc/group, as /etc/passwd and /etc/group say.
inline std::vector<GroupFacts> system_groups() {
  auto fields = [](const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ':');) out.push_back(field);
    return out;
  };
  std::vector<GroupFacts> groups;
  std::ifstream group_file("/etc/group");
  for (std::string line; std::getline(group_file, line);) {
    const auto f = fields(line);
    if (f.size() < 3) continue;
    GroupFacts facts;
    facts.gid = static_cast<gid_t>(std::stoul(f[2]));
    std::stringstream names(f.size() > 3 ? f[3] : "");
    for (std::string name; std::getline(names, name, ',');)
      if (!name.empty()) facts.listed.insert(name);
    groups.push_back(facts);
  }
  std::ifstream passwd_file("/etc/passwd");
  for (std::string line; std::getline(passwd_file, line);) {
    const auto f = fields(line);
    if (f.size() < 4) continue;
    for (GroupFacts& facts : groups)
      if (facts.gid == static_cast<gid_t>(std::stoul(f[3]))) facts.primaries.insert(f[0]);
  }
  return groups;
}

inline std::optional<GroupFacts> system_group(gid_t gid) {
  for (const GroupFacts& facts : system_groups())
    if (facts.gid == gid) return facts;
  return std::nullopt;
}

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
