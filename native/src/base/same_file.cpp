// Telling files and folders apart by device and inode (see same_file.h).
#include "base/same_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tv {

std::optional<FolderIdentity> identity_of(int descriptor) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return std::nullopt;
  return FolderIdentity{info.st_dev, info.st_ino};
}

bool is_at_or_below_any(int folder_fd, std::span<const FolderIdentity> folders) {
  int current = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  if (current < 0) return true;
  bool inside = true;  // until the root is reached without meeting `folder`
  for (int depth = 0; depth < 4096; ++depth) {
    struct stat here {};
    if (::fstat(current, &here) != 0) break;
    if (std::ranges::find(folders, FolderIdentity{here.st_dev, here.st_ino}) != folders.end()) break;
    int parent = -1;
    do {
      parent = ::openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    } while (parent < 0 && errno == EINTR);
    if (parent < 0) break;
    struct stat above {};
    const bool read = ::fstat(parent, &above) == 0;
    ::close(current);
    current = parent;
    if (!read) break;
    if (same_inode(above, here)) {  // the root is its own parent
      inside = false;
      break;
    }
  }
  ::close(current);
  return inside;
}

}  // namespace tv
