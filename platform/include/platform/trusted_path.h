#pragma once
// Whether a folder is out of other users' reach: no one but the user (and root) can change it or
// the folders on the way to it, so nobody else can put their own files or links there.
#include <filesystem>
#include <string>

#include "platform/result.h"

namespace platform {

// "Folder not safe: <folder> can be changed by other users"
std::string folder_not_safe(const std::filesystem::path& folder);

// A folder that exists belongs to the user, and neither its group nor others may write it. A group
// whose one member is the folder's owner counts as the owner (a group per user, umask 002).
Status check_own_folder(const std::filesystem::path& folder);
// The same for a folder held open, named `folder` in the refusal.
Status check_own_folder(int fd, const std::filesystem::path& folder);

// check_own_folder, and every existing folder on the way to it belongs to the user or root and is
// writable by no one else (a sticky folder such as /tmp counts as writable): up to $HOME, which is
// trusted, for a folder inside it, up to / for any other. Links on the way are followed: where a
// link leads and the folder holding it must both be safe.
Status check_trusted_path(const std::filesystem::path& folder);

// check_trusted_path for a folder that must exist, and may also be a sticky folder of the user or
// root that others can write, such as /tmp: there a name made exclusively can be renamed or
// removed only by its maker.
Status check_trusted_sticky_folder(const std::filesystem::path& folder);

}  // namespace platform
