/*
 * Keeps one run's record as a JSON file whose file lock tells whether the run is still alive.
 * Journal::begin writes, locks and flushes a temporary file and then links it to the fixed name;
 * Journal::end removes that name and drops the lock. Both begin and recover use recover_at, which
 * takes the lock of a leftover record, hands the parsed record to the caller's handler and deletes
 * the file. The to_json and from_json helpers must agree on their member names, since a later
 * process reads what an earlier one wrote.
 */
#include "journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "platform/files.h"

namespace setup {
namespace {

namespace fs = std::filesystem;
namespace reg = platform::registry;
using nlohmann::json;

constexpr const char* kJournalName = "hydrel_setup.journal";

// Reads errno, so it must be called before anything else can overwrite it.
std::unexpected<std::string> system_failure() { return platform::fail(std::system_category().message(errno)); }

// Only from a folder no one else can write: another user's journal must not steer a recovery.
platform::Result<fs::path> journal_path() {
  auto folder = reg::user_hive_folder();
  if (!folder) return platform::fail(folder.error());
  return *folder / kJournalName;
}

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

// at() throws on a missing member and get() on a wrong type; recover_at catches both, so a damaged
// record never reaches the handler half filled.
RunRecord record_from_json(const json& j) {
  RunRecord r;
  // Any text other than "install" reads as an uninstall.
  r.kind = j.at("kind") == "install" ? RunRecord::Kind::Install : RunRecord::Kind::Uninstall;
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
  // A JSON null stands for "no Run value", which keeps it distinct from an empty one.
  if (!j.at("runValue").is_null()) r.run_value = j.at("runValue").get<std::string>();
  return r;
}

// Locks the record at `path` when no run holds it; nullopt when there is none, or its run goes on.
std::optional<platform::UniqueFd> lock_ended(const fs::path& path) {
  // O_NOFOLLOW makes the open fail if the name is a symbolic link.
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  // LOCK_NB returns at once instead of waiting for a live run to end.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return std::nullopt;
  // Another start may have handled this record and a new run written its own under the name.
  struct stat held {}, named {};
  // The lock belongs to the opened file, not to its name. If device or inode differ, the name now
  // leads to another record, and acting on the old one would delete the new one.
  if (::fstat(fd.get(), &held) != 0 || ::lstat(path.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
      held.st_ino != named.st_ino || !S_ISREG(held.st_mode))
    return std::nullopt;
  // The descriptor carries the lock, so the caller holds the record for as long as it keeps this.
  return fd;
}

// The record is deleted only after the handler returns, with the lock still held. If this process
// is killed inside the handler, the record stays and a later start can take it up again, so
// handlers must cope with a run that is already partly recovered.
void recover_at(const fs::path& path, const EndedRunHandler& ended_run) {
  auto fd = lock_ended(path);
  if (!fd) return;
  // A record is linked into place only whole, so one that cannot be read is no run's.
  if (auto text = platform::read_all(fd->get())) {
    try {
      ended_run(record_from_json(json::parse(*text)));
    } catch (const std::exception&) {
    }
  }
  ::unlink(path.c_str());
  platform::sync_folder_of(path);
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

platform::Result<Journal> Journal::begin(RunRecord record, const EndedRunHandler& ended_run) {
  auto path = journal_path();
  if (!path) return platform::fail(path.error());
  // Replaces whatever writer the caller had set.
  record.writer = ::getpid();
  std::string text;
  try {
    text = record_to_json(record).dump(2);
  } catch (const json::exception&) {
    // A name that is not UTF-8 can be neither recorded nor registered.
    return platform::fail(std::string(reg::kInvalidParameter));
  }
  if (auto made = platform::make_private_folder_tree(path->parent_path()); !made) return platform::fail(made.error());

  // Written and locked under a temporary name, then linked into place: the record appears whole
  // and already held, and never replaces another run's.
  auto temporary = platform::TemporaryFile::create_beside(*path, 0600);
  if (!temporary) return platform::fail(temporary.error());
  // The lock stays with the file when it gets its second name below, so no other process can find
  // the record unlocked in between.
  if (::flock(temporary->fd(), LOCK_EX) != 0) return system_failure();
  if (auto written = platform::write_all(temporary->fd(), text); !written) return platform::fail(written.error());
  // Flushed before the link, so that the final name cannot lead to a record whose bytes never
  // reached the disk.
  if (::fsync(temporary->fd()) != 0) return system_failure();
  // link fails with EEXIST when the name is taken, where a rename would silently replace the other
  // record.
  int linked = ::link(temporary->path().c_str(), path->c_str());
  if (linked != 0 && errno == EEXIST) {
    // Leaves the record of a live run in place, so the second link fails again and the result is
    // "busy". After an ended run the name is free and the link succeeds, unless another process
    // took it first.
    recover_at(*path, ended_run);
    linked = ::link(temporary->path().c_str(), path->c_str());
    if (linked != 0 && errno == EEXIST) return platform::fail("busy");
  }
  if (linked != 0) return system_failure();
  // The descriptor moves into the Journal, because closing it would release the lock and make this
  // run look ended.
  platform::UniqueFd fd = temporary->take_descriptor();
  platform::sync_folder_of(*path);
  return Journal(std::move(*path), std::move(fd));
}

void Journal::recover(const EndedRunHandler& ended_run) {
  auto path = journal_path();
  if (!path) return;
  // Clears temporary files left beside the record before the record itself is looked at.
  platform::remove_stale_temporaries(*path);
  recover_at(*path, ended_run);
}

// The name goes before the lock: released first, the record could be locked by another process,
// which would then recover a run that has already ended. A second call finds no valid lock and
// does nothing.
void Journal::end() {
  if (!lock_.valid()) return;
  ::unlink(path_.c_str());
  platform::sync_folder_of(path_);
  lock_ = platform::UniqueFd();
}

}  // namespace setup
