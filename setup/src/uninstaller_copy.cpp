#include "uninstaller_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <set>
#include <vector>

#include "install_location.h"
#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/trusted_path.h"
#include "platform/unique_fd.h"

namespace setup {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCopyPrefix = "Hydrel-remove-";
constexpr std::string_view kPrivateFolder = "hydrel-uninstall";

// The user's private folders for copies, in the order they are tried.
std::vector<fs::path> private_copy_folders() {
  std::vector<fs::path> folders;
  // The runtime folder is the session's: it is used only when it is there, never made.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  if (runtime != nullptr && runtime[0] == '/' && fs::is_directory(runtime, ec))
    folders.push_back(fs::path(runtime) / kPrivateFolder);
  if (auto cache = platform::cache_home()) folders.push_back(*cache / kPrivateFolder);
  return folders;
}

// The same choice for the writer, which makes the private folder, and for the copy, which only
// recognises the folder it lies in.
std::optional<fs::path> choose_copy_folder(bool make) {
  const fs::path temp = platform::temp_dir();
  if (platform::check_trusted_sticky_folder(temp)) return temp;
  std::error_code ec;
  for (const fs::path& folder : private_copy_folders()) {
    if (make ? !platform::make_private_folder_tree(folder) : !fs::is_directory(folder, ec)) continue;
    if (platform::check_trusted_path(folder)) return folder;
  }
  return std::nullopt;
}

// Decimal digits without a leading zero.
bool is_plain_number(std::string_view digits) {
  return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos &&
         (digits.size() == 1 || digits.front() != '0');
}

// A copy that a process runs cannot be opened for writing (ETXTBSY); only the user's own
// regular files are looked at, and nothing is followed.
bool copy_runs(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) return true;
  platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  return !fd.valid();
}

void remove_ended_copies(const fs::path& folder) {
  std::set<std::string> written;  // copies whose writer's temporary files lie here
  std::error_code ec;
  try {
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      const std::string name = entry.path().filename().string();
      if (is_uninstaller_copy_name(name)) {
        if (!copy_runs(entry.path())) ::unlink(entry.path().c_str());
      } else if (name.starts_with('.')) {
        // What a copy's killed write left: ".<copy>.<writer's pid>-<n>-<ns>.tmp".
        const std::string copy = name.substr(1, name.find('.', 1) - 1);
        if (is_uninstaller_copy_name(copy)) written.insert(copy);
      }
    }
  } catch (const fs::filesystem_error&) {
    // A folder that cannot be listed to its end keeps the rest until the next start.
  }
  for (const std::string& copy : written) platform::remove_stale_temporaries(folder / copy);
}

}  // namespace

std::optional<fs::path> uninstaller_copy_folder() { return choose_copy_folder(true); }

std::string uninstaller_copy_name() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec < 0) platform::fatal_stop("the wall clock stands before 1970");
  const unsigned __int128 nanoseconds =
      static_cast<unsigned __int128>(now.tv_sec) * 1'000'000'000u + static_cast<unsigned>(now.tv_nsec);
  std::string digits;
  for (unsigned __int128 rest = nanoseconds; digits.empty() || rest > 0; rest /= 10)
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(rest % 10)));
  return std::string(kCopyPrefix) + std::to_string(::getpid()) + "-" + digits;
}

bool is_uninstaller_copy_name(std::string_view name) {
  if (!name.starts_with(kCopyPrefix)) return false;
  name.remove_prefix(kCopyPrefix.size());
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos) return false;
  const std::string_view pid = name.substr(0, dash), nanoseconds = name.substr(dash + 1);
  pid_t number = 0;
  const auto [end, error] = std::from_chars(pid.data(), pid.data() + pid.size(), number);
  return is_plain_number(pid) && error == std::errc() && end == pid.data() + pid.size() && number > 0 &&
         is_plain_number(nanoseconds);
}

bool is_uninstaller_copy(const fs::path& program) {
  if (!program.has_parent_path() || !program.filename().string().starts_with(kCopyPrefix)) return false;
  const auto folder = choose_copy_folder(false);
  return folder && same_path(program.parent_path(), *folder);
}

void remove_ended_uninstaller_copies() {
  remove_ended_copies(platform::temp_dir());
  for (const fs::path& folder : private_copy_folders()) remove_ended_copies(folder);
}

}  // namespace setup
