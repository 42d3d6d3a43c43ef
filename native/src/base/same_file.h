// Whether two files are one, whatever their names: a file is its device and inode, not
// its name; and whether a folder held open lies inside a given folder.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <span>

#include "base/data_folder_source.h"

namespace tv {

// True when the two stat results describe the same file: the same device and inode.
inline bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The identity of the folder or file open at `descriptor` (O_PATH serves); none when it
// cannot be read.
std::optional<FolderIdentity> identity_of(int descriptor);

// True when the folder open at `folder_fd` (O_PATH serves) is one of `folders`, or lies
// anywhere below one: the folder and each one above it, walked up by ".." through
// descriptors as the kernel walks it, until the root, compared by device and inode. Also
// true when the walk cannot be made, so that a folder that cannot be told is never taken
// as outside.
bool is_at_or_below_any(int folder_fd, std::span<const FolderIdentity> folders);

}  // namespace tv
