#pragma once
// The record of an install or uninstall in progress, kept in the current user's hive folder. It is
// written whole and flushed before the run changes anything, and removed after the run's last
// step; while the run goes on its process holds a lock on it, so a record that can be locked
// belongs to a run whose process has ended midway.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "platform/result.h"
#include "platform/unique_fd.h"

namespace setup {

// A file the run writes (its bytes' digest) or removes (the digest of the bytes it judged its own).
struct RunFile {
  std::filesystem::path path;
  std::string sha256;
};

struct RunValue {
  std::string name;
  platform::registry::Value value;
};

struct RunRecord {
  enum class Kind { Install, Uninstall };
  Kind kind = Kind::Install;
  pid_t writer = 0;  // the process of the run
  std::filesystem::path folder;
  bool folder_existed = false;  // install: the folder stays on take-back
  // Install: every file, in the order written. Uninstall: the program, its icon and the state
  // file, in the order removed.
  std::vector<RunFile> files;
  std::vector<RunFile> links;             // uninstall: the shortcuts judged its own
  RunFile uninstaller;                    // uninstall: removed last of the folder's files
  std::vector<RunFile> entries;           // uninstall: the "Uninstall Hydrel" entries, removed after the key
  std::filesystem::path state_temporary;  // install: renamed over the state file at the end
  std::string uninstall_key;
  bool creates_key = false;          // install: the key did not exist when the run began
  std::vector<RunValue> key_values;  // install: the key's values, as written
  std::string run_key;
  std::optional<std::string> run_value;  // the Run value written (install) or removed (uninstall)
};

std::string sha256_of(std::string_view bytes);

// Whether the file holds exactly the bytes of that digest; a missing or unreadable file does not.
bool file_has_digest(const std::filesystem::path& path, const std::string& sha256);

// What a start does with what it finds at the record's name once no run holds it.
struct EndedRuns {
  // Finishes or takes back a readable record's run; an error refuses the record before anything
  // is removed.
  std::function<platform::Status(const RunRecord&)> finish;
  // A refused record, or something at the name that is no readable record (cut short, garbage, a
  // folder, a FIFO, a link): the run it stood for is taken back without it. It is then kept aside.
  std::function<void()> untrusted;
  // While no run is in progress, and none can begin: what runs leave is safe to clear.
  std::function<void()> idle;
  // A record refused, or kept aside, in words naming it.
  std::function<void(const std::string&)> notice;
};

class Journal {
 public:
  // Records the run durably before its first change. What an ended run left at the name is handed
  // to `ended` first; "busy" only while another process's run is in progress.
  static platform::Result<Journal> begin(RunRecord record, const EndedRuns& ended);

  // Hands what an ended run left at the record's name in the hive folder to `ended`; leaves a
  // record whose run goes on. Also removes what a killed write of the record left.
  static void recover(const platform::registry::HiveFolder& hive, const EndedRuns& ended);

  // The run has ended (done, failed or rolled back): the record goes.
  void end();

  Journal(Journal&&) = default;
  Journal& operator=(Journal&&) = default;

 private:
  Journal(platform::registry::HiveFolder folder, platform::UniqueFd lock)
      : folder_(std::move(folder)), lock_(std::move(lock)) {}
  platform::registry::HiveFolder folder_;
  platform::UniqueFd lock_;
};

}  // namespace setup
