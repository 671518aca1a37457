#pragma once
// A run whose record cannot be read (cut short, garbage, a folder or FIFO in its place) is taken
// back without it: the installer knows its own files by their bytes, its entries by their whole
// argument lists, and its key and Run value by their texts.
#include <filesystem>
#include <vector>

#include "platform/result.h"

namespace setup {

// Takes back whatever is provably this installer's own, in the install folders the key, the
// entries or the default name; the user's state file stays and the home is left not installed.
// `program` is the running installer, which an install copies as Uninstall. Gives what looked like
// the installer's but could not be proven so, and stays.
std::vector<std::filesystem::path> take_back_unrecorded_run(const std::filesystem::path& program);

}  // namespace setup
