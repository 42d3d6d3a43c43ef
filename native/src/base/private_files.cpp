// Private folders and the narrowing of what was made more open (see private_files.h).
#include "base/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/open_file.h"

namespace tv {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::expected<void, std::error_code> create_private_folders(int at, const std::filesystem::path& path) {
  OpenFile here;
  int current = at;
  if (path.is_absolute()) {
    here = OpenFile(open_folder_at(AT_FDCWD, "/", O_PATH));
    if (here.descriptor() < 0) return std::unexpected(last_error());
    current = here.descriptor();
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
    OpenFile next(open_folder_at(current, part.c_str(), O_PATH));
    if (next.descriptor() < 0) return std::unexpected(last_error());
    here = std::move(next);
    current = here.descriptor();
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
