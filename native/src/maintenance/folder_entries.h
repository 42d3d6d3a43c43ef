// Folders reached by descriptor: the one opener of a folder (for the folders held for
// the files written into them, and for the walk of a chosen path) and the one listing
// loop of the code that looks for files of its own, in the data folder and beside the
// user's files.
#pragma once

#include <functional>

namespace tv {

// Opens `name` in the folder `folder_fd` (AT_FDCWD: a path) as a folder, with `extra`
// open flags (O_NOFOLLOW: never through a link; O_PATH: held only to be walked through
// and checked, never read), retried on EINTR; -1 on failure.
int open_folder_at(int folder_fd, const char* name, int extra = 0);

// Calls `visit` with the name of every entry of the folder `folder_fd`, "." and ".."
// included, as the system lists them. The listing reads a descriptor of its own, so
// `folder_fd` keeps its position and stays the caller's; `visit` may remove the entry it
// is given. True when the folder was listed to its end; false when it could not be
// listed (nothing visited) or the listing broke off.
bool for_each_entry_name(int folder_fd, const std::function<void(const char* name)>& visit);

// The same with each entry's type as the listing gives it (DT_DIR, DT_LNK, DT_REG, ...;
// DT_UNKNOWN where the file system does not say).
bool for_each_entry(int folder_fd, const std::function<void(const char* name, unsigned char type)>& visit);

}  // namespace tv
