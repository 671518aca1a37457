#pragma once
// File operations the install and the uninstall share.
#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace setup {

// Creates a new file (an existing one is an error and stays), writes all bytes and flushes
// them; on a failed write no partial file stays behind. Programs get mode 0755.
platform::Status write_file_or_remove(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0644);

// Deletes the file; one that is not there counts as deleted.
platform::Status remove_file_if_present(const std::filesystem::path& path);

// The whole file's bytes compared with `expected`.
platform::Result<bool> file_equals(const std::filesystem::path& path, std::string_view expected);

}  // namespace setup
