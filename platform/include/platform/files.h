#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace platform {

Result<std::string> read_file_bytes(const std::filesystem::path& path);

// Replaces the file's content in one step: the whole text goes to a temporary file in the same
// folder, is flushed to disk and renamed over the target. On any failure the temporary file is
// removed and the target is left as it was.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

Status make_folder_tree(const std::filesystem::path& folder);

// Creates a file that must not exist yet (an existing one is an error and stays untouched),
// writes all bytes and flushes them to disk. When the write or the flush fails, the new file is
// removed again and the write's error returned.
Status write_new_file(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0644);

// Opens an existing file for writing and closes it at once: a program that is running refuses
// (ETXTBSY).
Status probe_open_for_writing(const std::filesystem::path& path);

}  // namespace platform
