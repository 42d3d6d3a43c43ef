// Listing a folder held open by a descriptor (see folder_entries.h).
#include "maintenance/folder_entries.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>

namespace tv {

bool for_each_entry_name(int folder_fd, const std::function<void(const char* name)>& visit) {
  return for_each_entry(folder_fd, [&](const char* name, unsigned char) { visit(name); });
}

bool for_each_entry(int folder_fd, const std::function<void(const char* name, unsigned char type)>& visit) {
  const int listing = open_folder_at(folder_fd, ".");
  if (listing < 0) return false;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return false;
  }
  // readdir tells its end from its failure only by errno, which `visit` may set.
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(entries);
    if (entry == nullptr) break;
    visit(entry->d_name, entry->d_type);
  }
  const bool whole = errno == 0;
  ::closedir(entries);
  return whole;
}

}  // namespace tv
