// The instance lock of the data folder (see instance_lock.h).
#include "commands/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "base/private_files.h"

namespace tv {

namespace {

// Whether a running instance of an earlier version holds its lock file in the folder of
// `folder_fd` (it knows nothing of the folder's own lock). A file that cannot be opened
// (missing, a link, a socket) is held by no one.
bool previous_version_running(int folder_fd) {
  int fd;
  do {
    fd = ::openat(folder_fd, std::string(kPreviousLockFileName).c_str(),
                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  const bool held = result != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // also lets go of the lock, when it was taken
  return held;
}

}  // namespace

InstanceLock InstanceLock::take(const std::filesystem::path& data_folder) {
  // The folder, and every folder made on the way to it, is the account's alone.
  if (!create_private_folders(AT_FDCWD, data_folder)) return unavailable();

  int fd;
  do {
    fd = ::open(data_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return unavailable();
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    ::close(fd);
    return unavailable();
  }
  const FolderIdentity folder{opened.st_dev, opened.st_ino};

  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    if (previous_version_running(fd)) {
      ::close(fd);
      return InstanceLock(-1, State::HeldByAnother, folder);
    }
    // Relative to the locked descriptor, so it is this folder's file whatever the path
    // names meanwhile; a link there is removed, not its target. Its absence is fine.
    ::unlinkat(fd, std::string(kPreviousLockFileName).c_str(), 0);
    return InstanceLock(fd, State::Held, folder);
  }

  const bool taken = errno == EWOULDBLOCK;
  if (taken) {
    ::close(fd);
    return InstanceLock(-1, State::HeldByAnother, folder);
  }
  // A file system that cannot lock (flock on some network file systems needs a file
  // open for writing): the folder is known, so it is still held to its identity.
  ::close(fd);
  return InstanceLock(-1, State::Unavailable, folder);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), state_(other.state_), folder_(other.folder_) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    state_ = other.state_;
    folder_ = other.folder_;
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace tv
