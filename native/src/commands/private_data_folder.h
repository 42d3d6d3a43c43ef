// An install that earlier builds left open to other local accounts (a data folder made
// 0755 or 0775 under the umask, the live database, its journals, the developer log and
// the safety copies 0644) is made the account's alone at start, before the first
// database open: whatever of it belongs to this process's account loses every access of
// others (see base/private_files.h). What another account owns, a link or a mount is
// left as it is, and the start goes on whatever happens here.
#pragma once

#include <filesystem>

namespace tv {

// Narrows the data folder open at `folder_fd` (`named` as the platform names it), first
// the folder itself (not where `named` is a link or the folder a mount of its own), then
// the program's own entries in it: the live database and its journal files, the
// developer log, the safety copy folder and every entry in that folder. Failures are
// ignored: an entry that cannot be narrowed stays as it was.
void narrow_data_folder(int folder_fd, const std::filesystem::path& named);

}  // namespace tv
