#pragma once
#include <fcntl.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "platform/result.h"
#include "platform/unique_fd.h"

namespace platform {

Result<std::string> read_file_bytes(const std::filesystem::path& path);
// Whether anything is at the path, a dangling symbolic link too; an error when that cannot be told.
Result<bool> something_at(const std::filesystem::path& path);

// Whether the path names a regular file itself, not a symbolic link to one.
bool is_plain_file(const std::filesystem::path& path);

// Everything left to read from the descriptor.
Result<std::string> read_all(int fd);

// Replaces the file's content in one step: the whole text goes to a temporary file in the same
// folder, is flushed to disk and renamed over the target. A symbolic link is written through to
// the file it ends at; an existing file keeps its mode and (where the system allows) its owner,
// a new one is private to the user, and a read-only file is refused. On any failure the
// temporary file is removed and the target is left as it was.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// The same, but the name itself is replaced: a symbolic link there is never followed, so what
// it points at stays as it is.
Status replace_file_atomic(const std::filesystem::path& path, std::string_view bytes);
// The same for a name in a folder held open, so that the folder that was checked is the one
// written, whatever is renamed meanwhile.
Status replace_file_atomic_at(int folder, const std::filesystem::path& name, std::string_view bytes);

// Removes the temporary files that writes of the target by processes no longer running left
// behind (a write killed midway); those of `ended_writer`, known to have ended, in any case.
void remove_stale_temporaries(const std::filesystem::path& target, pid_t ended_writer = 0);
void remove_stale_temporaries_at(int folder, const std::filesystem::path& name, pid_t ended_writer = 0);

// Writes every byte to the descriptor, resuming after signals.
Status write_all(int fd, std::string_view bytes);

// A new file beside a target, under a temporary name that remove_stale_temporaries knows. It is
// removed again when its owner goes, unless kept (its name taken over by a rename).
class TemporaryFile {
 public:
  static Result<TemporaryFile> create_beside(const std::filesystem::path& target, unsigned mode);
  // Beside `name` in a folder held open; path() is then relative to that folder.
  static Result<TemporaryFile> create_at(int folder, const std::filesystem::path& name, unsigned mode);
  TemporaryFile(TemporaryFile&& other) noexcept
      : folder_(std::move(other.folder_)), fd_(std::move(other.fd_)), path_(std::exchange(other.path_, {})) {}
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  ~TemporaryFile();

  int fd() const { return fd_.get(); }
  const std::filesystem::path& path() const { return path_; }
  // Closes now, so that a failing close (delayed write errors) can be reported.
  bool close() { return fd_.close(); }
  void keep() { path_.clear(); }
  // Hands the open descriptor (and any lock on it) to a new owner; the name still goes.
  UniqueFd take_descriptor() { return std::move(fd_); }

 private:
  TemporaryFile(UniqueFd folder, UniqueFd fd, std::filesystem::path path)
      : folder_(std::move(folder)), fd_(std::move(fd)), path_(std::move(path)) {}
  int folder() const { return folder_.valid() ? folder_.get() : AT_FDCWD; }
  UniqueFd folder_;  // none: path_ is an ordinary path
  UniqueFd fd_;
  std::filesystem::path path_;
};

// Makes a rename or removal in the path's folder durable (best effort).
void sync_folder_of(const std::filesystem::path& path);

// Creates the folder and any missing parent, each new one with exactly `mode` whatever the umask;
// folders already there keep theirs.
Status make_folder_tree(const std::filesystem::path& folder, unsigned mode);
// The same, with every folder it creates private to the user (0700).
Status make_private_folder_tree(const std::filesystem::path& folder);

// Creates a file that must not exist yet (an existing one is an error and stays untouched),
// writes all bytes and flushes them to disk. The file appears under its name only whole: the
// bytes are written to a temporary file that is renamed into place. When anything fails, nothing
// stays and the error is returned.
Status write_new_file(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0644);

// Opens an existing file for writing and closes it at once: a program that is running refuses
// (ETXTBSY).
Status probe_open_for_writing(const std::filesystem::path& path);

}  // namespace platform
