#include "journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/json_depth.h"

namespace setup {
namespace {

namespace fs = std::filesystem;
namespace reg = platform::registry;
using nlohmann::json;

constexpr const char* kJournalName = "hydrel_setup.journal";

// Reads errno, so it must be called before anything else can overwrite it.
std::unexpected<std::string> system_failure() { return platform::fail(std::system_category().message(errno)); }

// A record is a few kilobytes; anything far larger is no record of ours.
constexpr std::size_t kMaxRecordBytes = 1 << 20;

// The member name carries the type: "dword" for a number, "text" for every other type, which
// value_from_json reads back as a plain string.
json value_to_json(const RunValue& v) {
  if (v.value.type == reg::Type::Dword) return {{"name", v.name}, {"dword", v.value.dword}};
  return {{"name", v.name}, {"text", v.value.text}};
}

RunValue value_from_json(const json& j) {
  if (j.contains("dword")) return {j.at("name").get<std::string>(), reg::Value::number(j.at("dword").get<std::uint32_t>())};
  return {j.at("name").get<std::string>(), reg::Value::string(j.at("text").get<std::string>())};
}

json file_to_json(const RunFile& f) { return {{"path", f.path.string()}, {"sha256", f.sha256}}; }
RunFile file_from_json(const json& j) { return {j.at("path").get<std::string>(), j.at("sha256").get<std::string>()}; }

json files_to_json(const std::vector<RunFile>& files) {
  json out = json::array();
  for (const auto& f : files) out.push_back(file_to_json(f));
  return out;
}

std::vector<RunFile> files_from_json(const json& j) {
  std::vector<RunFile> out;
  for (const auto& f : j) out.push_back(file_from_json(f));
  return out;
}

json record_to_json(const RunRecord& r) {
  json values = json::array();
  for (const auto& v : r.key_values) values.push_back(value_to_json(v));
  return {{"kind", r.kind == RunRecord::Kind::Install ? "install" : "uninstall"},
          {"writer", r.writer},
          {"folder", r.folder.string()},
          {"folderExisted", r.folder_existed},
          {"files", files_to_json(r.files)},
          {"links", files_to_json(r.links)},
          {"uninstaller", file_to_json(r.uninstaller)},
          {"entries", files_to_json(r.entries)},
          {"stateTemporary", r.state_temporary.string()},
          {"uninstallKey", r.uninstall_key},
          {"createsKey", r.creates_key},
          {"keyValues", std::move(values)},
          {"runKey", r.run_key},
          {"runValue", r.run_value ? json(*r.run_value) : json(nullptr)}};
}

// Throws on any member missing or of another type.
RunRecord record_from_json(const json& j) {
  RunRecord r;
  const std::string kind = j.at("kind").get<std::string>();
  if (kind != "install" && kind != "uninstall") throw std::invalid_argument("unknown kind of run: " + kind);
  r.kind = kind == "install" ? RunRecord::Kind::Install : RunRecord::Kind::Uninstall;
  r.writer = j.at("writer").get<pid_t>();
  r.folder = j.at("folder").get<std::string>();
  r.folder_existed = j.at("folderExisted").get<bool>();
  r.files = files_from_json(j.at("files"));
  r.links = files_from_json(j.at("links"));
  r.uninstaller = file_from_json(j.at("uninstaller"));
  r.entries = files_from_json(j.at("entries"));
  r.state_temporary = j.at("stateTemporary").get<std::string>();
  r.uninstall_key = j.at("uninstallKey").get<std::string>();
  r.creates_key = j.at("createsKey").get<bool>();
  for (const auto& v : j.at("keyValues")) r.key_values.push_back(value_from_json(v));
  r.run_key = j.at("runKey").get<std::string>();
  if (!j.at("runValue").is_null()) r.run_value = j.at("runValue").get<std::string>();
  return r;
}

// Held while a start looks at the record's name and acts on it, and while a run links its record
// into place: two starts never judge one record at once, and no run begins midway.
class FolderLock {
 public:
  explicit FolderLock(int folder) : folder_(folder) {
    while (::flock(folder_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() { ::flock(folder_, LOCK_UN); }

 private:
  int folder_;
};

enum class Found { Nothing, Live, Ended, Other };

struct AtName {
  Found found = Found::Nothing;
  platform::UniqueFd fd = platform::UniqueFd();  // Ended: the record, locked
};

// What lies at the record's name. Only a regular file of the user's can be a record, and it is
// opened so that nothing blocks; one that another process holds locked is a live run's.
AtName inspect(int folder) {
  struct stat named {};
  if (::fstatat(folder, kJournalName, &named, AT_SYMLINK_NOFOLLOW) != 0)
    return {.found = errno == ENOENT ? Found::Nothing : Found::Other};
  if (!S_ISREG(named.st_mode) || named.st_uid != ::geteuid()) return {.found = Found::Other};
  platform::UniqueFd fd(::openat(folder, kJournalName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat held {};
  if (!fd.valid() || ::fstat(fd.get(), &held) != 0 || held.st_dev != named.st_dev || held.st_ino != named.st_ino)
    return {.found = Found::Other};
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return {.found = errno == EWOULDBLOCK ? Found::Live : Found::Other};
  return {.found = Found::Ended, .fd = std::move(fd)};
}

platform::Result<RunRecord> read_record(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return system_failure();
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxRecordBytes) return platform::fail("larger than a record");
  auto text = platform::read_all(fd);
  if (!text) return platform::fail(text.error());
  auto document = platform::parse_json_bounded(*text);
  if (!document) return platform::fail(document.error());
  try {
    return record_from_json(*document);
  } catch (const std::exception& e) {
    return platform::fail(e.what());
  }
}

// Moves what is at the record's name aside, a link as the link itself, and never replaces anything.
platform::Result<fs::path> keep_aside(const platform::registry::HiveFolder& hive) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string aside = std::string(kJournalName) + ".kept-" + std::to_string(now.tv_sec) + "-" +
                              std::to_string(now.tv_nsec) + "-" + std::to_string(attempt);
    if (::renameat2(hive.fd.get(), kJournalName, hive.fd.get(), aside.c_str(), RENAME_NOREPLACE) == 0) {
      ::fsync(hive.fd.get());
      return hive.path / aside;
    }
    if (errno != EEXIST) return system_failure();
  }
  return platform::fail(std::system_category().message(EEXIST));
}

enum class Outcome { Free, Live, Blocked };

// Acts on what an ended run left at the record's name; the caller holds the folder lock.
Outcome settle(const platform::registry::HiveFolder& hive, const EndedRuns& ended, std::string& blocked) {
  const fs::path path = hive.path / kJournalName;
  AtName at = inspect(hive.fd.get());
  if (at.found == Found::Live) return Outcome::Live;
  if (at.found == Found::Nothing) {
    ended.idle();
    return Outcome::Free;
  }
  std::string why = "it is not a file of the user's";
  if (at.found == Found::Ended) {
    auto record = read_record(at.fd.get());
    if (record) {
      auto finished = ended.finish(*record);
      if (finished) {
        ::unlinkat(hive.fd.get(), kJournalName, 0);
        ::fsync(hive.fd.get());
        ended.idle();
        return Outcome::Free;
      }
      why = "it was refused: " + finished.error();
    } else {
      why = "it cannot be read: " + record.error();
    }
  }
  // Taken back before the name is cleared, so that a start killed midway does it again.
  ended.untrusted();
  auto kept = keep_aside(hive);
  if (!kept) {
    blocked = "What stands at " + path.string() + " is no run record (" + why + ") and cannot be moved aside: " +
              kept.error();
    ended.notice(blocked);
    return Outcome::Blocked;
  }
  ended.notice("What stood at " + path.string() + " is no run record to believe (" + why + "); it is kept as " +
               kept->string());
  ended.idle();
  return Outcome::Free;
}

}  // namespace

std::string sha256_of(std::string_view bytes) {
  g_autofree gchar* digest =
      g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  // The text is copied into the returned string before g_autofree releases the digest.
  return digest;
}

bool file_has_digest(const fs::path& path, const std::string& sha256) {
  auto bytes = platform::read_file_bytes(path);
  return bytes && sha256_of(*bytes) == sha256;
}

platform::Result<Journal> Journal::begin(RunRecord record, const EndedRuns& ended) {
  record.writer = ::getpid();
  std::string text;
  try {
    text = record_to_json(record).dump(2);
  } catch (const json::exception&) {
    // A name that is not UTF-8 can be neither recorded nor registered.
    return platform::fail(std::string(reg::kInvalidParameter));
  }
  auto hive = reg::user_hive_folder(true);
  if (!hive) return platform::fail(hive.error());
  const int folder = hive->fd.get();

  // Written and locked under a temporary name, then linked into place: the record appears whole
  // and already held, and never replaces another run's.
  auto temporary = platform::TemporaryFile::create_at(folder, kJournalName, 0600);
  if (!temporary) return platform::fail(temporary.error());
  if (::flock(temporary->fd(), LOCK_EX) != 0) return system_failure();
  if (auto written = platform::write_all(temporary->fd(), text); !written) return platform::fail(written.error());
  if (::fsync(temporary->fd()) != 0) return system_failure();
  {
    FolderLock lock(folder);
    if (::linkat(folder, temporary->path().c_str(), folder, kJournalName, 0) != 0) {
      if (errno != EEXIST) return system_failure();
      std::string blocked;
      switch (settle(*hive, ended, blocked)) {
        case Outcome::Live: return platform::fail("busy");
        case Outcome::Blocked: return platform::fail(blocked);
        case Outcome::Free: break;
      }
      if (::linkat(folder, temporary->path().c_str(), folder, kJournalName, 0) != 0) return system_failure();
    }
  }
  ::fsync(folder);
  platform::UniqueFd fd = temporary->take_descriptor();
  return Journal(std::move(*hive), std::move(fd));
}

void Journal::recover(const platform::registry::HiveFolder& hive, const EndedRuns& ended) {
  if (!hive.fd.valid()) return;
  platform::remove_stale_temporaries_at(hive.fd.get(), kJournalName);
  FolderLock lock(hive.fd.get());
  std::string blocked;
  (void)settle(hive, ended, blocked);
}

void Journal::end() {
  if (!lock_.valid()) return;
  // Only the record this run linked, should anything else have come to stand at the name.
  struct stat held {}, named {};
  if (::fstat(lock_.get(), &held) == 0 &&
      ::fstatat(folder_.fd.get(), kJournalName, &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev &&
      held.st_ino == named.st_ino) {
    ::unlinkat(folder_.fd.get(), kJournalName, 0);
    ::fsync(folder_.fd.get());
  }
  lock_ = platform::UniqueFd();
}

}  // namespace setup
