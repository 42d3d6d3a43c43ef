// Descriptors held by their owner, and the opener of a folder (see open_file.h).
#include "base/open_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tv {

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    close();
    descriptor_ = other.descriptor_;
    other.descriptor_ = -1;
  }
  return *this;
}

void OpenFile::close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

int open_folder_at(int folder_fd, const char* name, int extra) {
  int fd;
  do {
    fd = ::openat(folder_fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | extra);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace tv
