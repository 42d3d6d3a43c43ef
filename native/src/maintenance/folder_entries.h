// Folders reached by descriptor: the one listing loop of the code that looks for files
// of its own, in the data folder and beside the user's files (the folders themselves are
// opened with open_folder_at, base/open_file.h).
#pragma once

#include <functional>

#include "base/open_file.h"  // open_folder_at, the folders' opener

namespace tv {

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
