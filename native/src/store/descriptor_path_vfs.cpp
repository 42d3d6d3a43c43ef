// The descriptor-path VFS: a copy of the platform VFS whose xFullPathname keeps paths
// through a descriptor of this process as they are, and the platform's path calls,
// replaced for the whole process, which open such a path relative to the descriptor
// (see descriptor_path_vfs.h).
#include "store/descriptor_path_vfs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/data_folder_source.h"
#include "base/private_files.h"

namespace tv {

namespace {

// A path through a descriptor, taken apart: the descriptor and what follows it inside
// the folder it holds ("" for the descriptor itself).
struct ThroughDescriptor {
  int descriptor = -1;
  const char* rest = "";
};

// How a path reads against a descriptor of this process.
enum class PathForm {
  Other,        // any other path: the platform's
  Through,      // "/proc/self/fd/N" or "/proc/self/fd/N/name"
  BesideHeld,   // "/proc/self/fd/N-journal" and the like: a side file of a held file
};

PathForm path_form(const char* path, ThroughDescriptor* found) {
  if (path == nullptr) return PathForm::Other;
  const std::string_view text(path);
  if (!text.starts_with(kDescriptorPathPrefix)) return PathForm::Other;
  std::size_t at = kDescriptorPathPrefix.size();
  long number = 0;
  const std::size_t digits_from = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - digits_from < 9) {
    number = number * 10 + (text[at] - '0');
    ++at;
  }
  if (at == digits_from) return PathForm::Other;
  if (at < text.size() && text[at] != '/') return PathForm::BesideHeld;
  if (found != nullptr) {
    *found = ThroughDescriptor{static_cast<int>(number), path + at};
    while (*found->rest == '/') ++found->rest;
  }
  return PathForm::Through;
}

std::optional<ThroughDescriptor> through_descriptor(const char* path) {
  ThroughDescriptor found;
  if (path_form(path, &found) != PathForm::Through) return std::nullopt;
  return found;
}

// A side file that SQLite names after a held file ("-journal", "-wal", "-shm") lies in
// no folder: it is never found, and one SQLite makes (the journal a VACUUM INTO keeps
// of its output) is a file without a name in memory, gone when SQLite closes it, so
// nothing is made or opened by that name, with /proc or without it. (A held file is one
// this process made or checked, such as a backup's copy before it is placed: nobody
// else's, so no journal of it ever needs to outlive its connection.)
bool is_beside_held(const char* path) { return path_form(path, nullptr) == PathForm::BesideHeld; }

int open_beside_held(int flags) {
  if ((flags & O_CREAT) == 0) {
    errno = ENOENT;
    return -1;
  }
  const int made = ::memfd_create("torvanelis-side-file", (flags & O_CLOEXEC) != 0 ? MFD_CLOEXEC : 0);
  if (made < 0 || made >= 3) return made;
  // Clear of the standard streams, as SQLite wants its files.
  const int moved = ::fcntl(made, (flags & O_CLOEXEC) != 0 ? F_DUPFD_CLOEXEC : F_DUPFD, 3);
  const int error = errno;
  ::close(made);
  errno = error;
  return moved;
}

// Opens `name` in the folder `folder` as SQLite asks, but without blocking (a pipe put at
// the name by whoever may write the folder would hold the open for good) and as no
// controlling terminal, and keeps it only where it is a regular file (or a folder opened
// to read, for the sync of its entries); anything else is closed again, ENXIO.
int open_in_folder(int folder, const char* name, int flags, mode_t mode) {
  int fd = -1;
  do {
    fd = ::openat(folder, name, flags | O_NONBLOCK | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat info {};
  const bool usable = ::fstat(fd, &info) == 0 &&
                      (S_ISREG(info.st_mode) || (S_ISDIR(info.st_mode) && (flags & O_ACCMODE) == O_RDONLY));
  if (usable && (flags & O_NONBLOCK) == 0) {
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0 && ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0) return fd;
  } else if (usable) {
    return fd;
  }
  const int error = usable ? errno : ENXIO;
  ::close(fd);
  errno = error;
  return -1;
}

// What a name inside the folder is, for the *at calls: "." for the folder itself.
const char* inside(const ThroughDescriptor& at) { return *at.rest == '\0' ? "." : at.rest; }

bool is_folder(int descriptor) {
  struct stat info {};
  return ::fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether the open file description of `descriptor` allows the access `flags` ask for.
bool access_allows(int descriptor, int flags) {
  const int held = ::fcntl(descriptor, F_GETFL);
  if (held < 0) return false;
  const int wanted = flags & O_ACCMODE;
  const int have = held & O_ACCMODE;
  return have == O_RDWR || wanted == have;
}

// The platform's own calls, kept to serve every other path.
struct PlatformCalls {
  int (*open)(const char*, int, int) = nullptr;
  int (*access)(const char*, int) = nullptr;
  int (*stat)(const char*, struct stat*) = nullptr;
  int (*lstat)(const char*, struct stat*) = nullptr;
  int (*unlink)(const char*) = nullptr;
  int (*mkdir)(const char*, mode_t) = nullptr;
  int (*rmdir)(const char*) = nullptr;
  ssize_t (*readlink)(const char*, char*, size_t) = nullptr;
};

PlatformCalls platform;

int open_call(const char* path, int flags, int mode) {
  // Every file SQLite makes for this program is the account's alone (see
  // base/private_files.h): the live database and its journals, a restore's candidate's
  // journals, its own temporary files. It makes none in a folder of the person's: a
  // backup there is filled into a file this program made first, whose mode stays.
  if ((flags & O_CREAT) != 0) mode &= static_cast<int>(kPrivateFileMode);
  if (is_beside_held(path)) return open_beside_held(flags);
  auto at = through_descriptor(path);
  if (!at) return platform.open(path, flags, mode);
  if (*at->rest != '\0' || is_folder(at->descriptor)) {
    return open_in_folder(at->descriptor, inside(*at), flags, static_cast<mode_t>(mode));
  }
  // A file this process holds open (and has made or checked): a copy of its descriptor,
  // never below 3 (SQLite keeps clear of the standard streams), where it allows the
  // access. It exists, so a create is an open (VACUUM INTO fills a file made for it);
  // one that must make the file, or empty it, is refused.
  if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0) {
    errno = EEXIST;
    return -1;
  }
  if ((flags & O_TRUNC) != 0 || !access_allows(at->descriptor, flags)) {
    errno = EACCES;
    return -1;
  }
  return ::fcntl(at->descriptor, (flags & O_CLOEXEC) != 0 ? F_DUPFD_CLOEXEC : F_DUPFD, 3);
}

int access_call(const char* path, int mode) {
  if (is_beside_held(path)) {
    errno = ENOENT;
    return -1;
  }
  auto at = through_descriptor(path);
  if (!at) return platform.access(path, mode);
  if (*at->rest != '\0' || is_folder(at->descriptor)) return ::faccessat(at->descriptor, inside(*at), mode, 0);
  struct stat info {};
  if (::fstat(at->descriptor, &info) != 0) return -1;
  if (mode == F_OK) return 0;
  const int wanted = (mode & W_OK) != 0 ? ((mode & R_OK) != 0 ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (access_allows(at->descriptor, wanted)) return 0;
  errno = EACCES;
  return -1;
}

int stat_at(const char* path, struct stat* info, int flags, int (*plain)(const char*, struct stat*)) {
  if (is_beside_held(path)) {
    errno = ENOENT;
    return -1;
  }
  auto at = through_descriptor(path);
  if (!at) return plain(path, info);
  if (*at->rest == '\0') return ::fstat(at->descriptor, info);
  return ::fstatat(at->descriptor, at->rest, info, flags);
}

int stat_call(const char* path, struct stat* info) { return stat_at(path, info, 0, platform.stat); }
int lstat_call(const char* path, struct stat* info) {
  return stat_at(path, info, AT_SYMLINK_NOFOLLOW, platform.lstat);
}

int unlink_call(const char* path) {
  if (is_beside_held(path)) return 0;  // it never had a name
  auto at = through_descriptor(path);
  if (!at) return platform.unlink(path);
  if (*at->rest == '\0') {
    errno = EPERM;
    return -1;
  }
  return ::unlinkat(at->descriptor, at->rest, 0);
}

int mkdir_call(const char* path, mode_t mode) {
  auto at = through_descriptor(path);
  if (!at) return platform.mkdir(path, mode);
  if (*at->rest == '\0') {
    errno = EEXIST;
    return -1;
  }
  return ::mkdirat(at->descriptor, at->rest, mode);
}

int rmdir_call(const char* path) {
  auto at = through_descriptor(path);
  if (!at) return platform.rmdir(path);
  if (*at->rest == '\0') {
    errno = EBUSY;
    return -1;
  }
  return ::unlinkat(at->descriptor, at->rest, AT_REMOVEDIR);
}

ssize_t readlink_call(const char* path, char* out, size_t size) {
  auto at = through_descriptor(path);
  if (!at) return platform.readlink(path, out, size);
  if (*at->rest == '\0') {
    errno = EINVAL;
    return -1;
  }
  return ::readlinkat(at->descriptor, at->rest, out, size);
}

// Puts `ours` in place of the VFS's call `name`, keeping the platform's in `kept`. A call
// the VFS does not have is left alone; false when one it has could not be replaced.
template <typename Call>
bool replace_call(sqlite3_vfs* vfs, const char* name, Call ours, Call& kept) {
  if (vfs->iVersion < 3 || vfs->xGetSystemCall == nullptr || vfs->xSetSystemCall == nullptr) return false;
  sqlite3_syscall_ptr current = vfs->xGetSystemCall(vfs, name);
  if (current == nullptr) return true;
  kept = reinterpret_cast<Call>(current);
  return vfs->xSetSystemCall(vfs, name, reinterpret_cast<sqlite3_syscall_ptr>(ours)) == SQLITE_OK;
}

// Replaces every call of the unix VFS that takes a path, for the whole process: they are
// shared by all of its VFSes, the default included; each still serves every other path
// as before (a file made at most 0600).
bool replace_path_calls(sqlite3_vfs* vfs) {
  return replace_call(vfs, "open", &open_call, platform.open) &&
         replace_call(vfs, "access", &access_call, platform.access) &&
         replace_call(vfs, "stat", &stat_call, platform.stat) &&
         replace_call(vfs, "lstat", &lstat_call, platform.lstat) &&
         replace_call(vfs, "unlink", &unlink_call, platform.unlink) &&
         replace_call(vfs, "mkdir", &mkdir_call, platform.mkdir) &&
         replace_call(vfs, "rmdir", &rmdir_call, platform.rmdir) &&
         replace_call(vfs, "readlink", &readlink_call, platform.readlink);
}

struct DescriptorPathVfs {
  sqlite3_vfs vfs{};
  int (*platform_full_pathname)(sqlite3_vfs*, const char*, int, char*) = nullptr;
  bool registered = false;
};

DescriptorPathVfs& descriptor_path_vfs();

// A path through a descriptor is copied as it is; any other goes to the platform's own.
int full_pathname(sqlite3_vfs* vfs, const char* path, int size, char* out) {
  if (is_descriptor_path(path)) {
    const std::size_t length = std::strlen(path);
    if (length + 1 > static_cast<std::size_t>(size)) return SQLITE_CANTOPEN;
    std::memcpy(out, path, length + 1);
    return SQLITE_OK;
  }
  return descriptor_path_vfs().platform_full_pathname(vfs, path, size, out);
}

// Set up once, on the first call, before this process opens any connection of its own:
// the path calls replaced for the whole process, then the VFS registered beside the
// default. Its methods are the platform VFS's own and get its data: they read nothing
// else of the object they are called on but its name, size limits and that data, all
// copied. Where a path call cannot be replaced (a platform VFS that does not let them
// be), it is not registered, and neither where the registration fails: its name is then
// null, and a path through a descriptor is refused (see descriptor_path_vfs.h), never
// opened by name. A call replaced before one that could not be stays replaced, and still
// serves every other path as the platform's did.
DescriptorPathVfs& descriptor_path_vfs() {
  static DescriptorPathVfs wrapped = [] {
    DescriptorPathVfs made;
    sqlite3_vfs* platform_vfs = sqlite3_vfs_find(nullptr);
    if (platform_vfs == nullptr || !replace_path_calls(platform_vfs)) return made;
    made.vfs = *platform_vfs;
    made.vfs.pNext = nullptr;
    made.vfs.zName = "torvanelis-descriptor-paths";
    made.platform_full_pathname = platform_vfs->xFullPathname;
    made.vfs.xFullPathname = full_pathname;
    return made;
  }();
  static const bool registered = [] {
    wrapped.registered = wrapped.platform_full_pathname != nullptr && sqlite3_vfs_register(&wrapped.vfs, 0) == SQLITE_OK;
    return wrapped.registered;
  }();
  (void)registered;
  return wrapped;
}

}  // namespace

bool is_descriptor_path(std::string_view path) { return path.starts_with(kDescriptorPathPrefix); }

const char* descriptor_path_vfs_name() {
  const DescriptorPathVfs& vfs = descriptor_path_vfs();
  return vfs.registered ? vfs.vfs.zName : nullptr;
}

}  // namespace tv
