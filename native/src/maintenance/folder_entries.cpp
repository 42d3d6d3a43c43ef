// Listing a folder held open by a descriptor (see folder_entries.h).
#include "maintenance/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tv {

int open_folder_at(int folder_fd, const char* name, int extra) {
  int fd;
  do {
    fd = ::openat(folder_fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | extra);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void for_each_entry_name(int folder_fd, const std::function<void(const char* name)>& visit) {
  for_each_entry(folder_fd, [&](const char* name, unsigned char) { visit(name); });
}

void for_each_entry(int folder_fd, const std::function<void(const char* name, unsigned char type)>& visit) {
  const int listing = open_folder_at(folder_fd, ".");
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) visit(entry->d_name, entry->d_type);
  ::closedir(entries);
}

}  // namespace tv
