// The instance lock of the data folder (see instance_lock.h).
#include "commands/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace tv {

namespace {

int open_retrying(const std::string& file, int flags) {
  int fd;
  do {
    fd = ::open(file.c_str(), flags, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

InstanceLock InstanceLock::take(const std::filesystem::path& data_folder) {
  std::error_code ec;
  std::filesystem::create_directories(data_folder, ec);
  if (ec) return unavailable();

  const std::string file = (data_folder / kInstanceLockFileName).string();
  int fd = open_retrying(file, O_RDWR | O_CREAT | O_CLOEXEC);
  // flock needs no write access: a lock file left read-only still serves.
  if (fd < 0) fd = open_retrying(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return unavailable();

  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return InstanceLock(fd, State::Held);

  const bool taken = errno == EWOULDBLOCK;
  ::close(fd);
  return taken ? InstanceLock(-1, State::HeldByAnother) : unavailable();
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), state_(other.state_) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    state_ = other.state_;
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace tv
