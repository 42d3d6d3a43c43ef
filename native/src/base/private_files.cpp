// Private folders and the narrowing of what was made more open (see private_files.h).
#include "base/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tv {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// A descriptor closed when the holder goes; -1 holds nothing.
class Held {
 public:
  Held() = default;
  explicit Held(int fd) : fd_(fd) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  Held& operator=(Held&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  ~Held() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

int open_folder(int at, const char* name) {
  int fd;
  do {
    fd = ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

std::expected<void, std::error_code> create_private_folders(int at, const std::filesystem::path& path) {
  Held here;
  int current = at;
  if (path.is_absolute()) {
    here = Held(open_folder(AT_FDCWD, "/"));
    if (here.get() < 0) return std::unexpected(last_error());
    current = here.get();
  }
  for (const std::filesystem::path& part : path.relative_path()) {
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      if (::mkdirat(current, part.c_str(), kPrivateFolderMode) == 0) {
        // Made here: exactly the private mode, which a umask that takes the owner's own
        // bits away would otherwise change. Nobody else can have replaced a folder this
        // process has just made in a folder it may write.
        if (::fchmodat(current, part.c_str(), kPrivateFolderMode, 0) != 0) return std::unexpected(last_error());
      } else if (errno != EEXIST) {
        return std::unexpected(last_error());
      }
    }
    Held next(open_folder(current, part.c_str()));
    if (next.get() < 0) return std::unexpected(last_error());
    here = std::move(next);
    current = here.get();
  }
  return {};
}

bool narrow_to_owner(int at, const char* name, dev_t device) {
  struct stat info {};
  if (::fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return false;
  if (info.st_dev != device || info.st_uid != ::geteuid()) return false;
  if ((info.st_mode & 07077) == 0) return false;
  const mode_t narrowed = info.st_mode & 0700;
  // Not through a link: the entry was just seen to be none. Where the system cannot
  // change a mode without following (no /proc), the plain call serves, since only this
  // account may change the entries of its own folder.
  if (::fchmodat(at, name, narrowed, AT_SYMLINK_NOFOLLOW) == 0) return true;
  if (errno != EOPNOTSUPP && errno != ENOTSUP) return false;
  return ::fchmodat(at, name, narrowed, 0) == 0;
}

}  // namespace tv
