// The real file system behind FileOperations (see file_operations.h), on POSIX calls so
// that every step is exactly one system call with a known meaning: rename(2) replaces
// atomically, renameat2 with RENAME_NOREPLACE refuses an existing target atomically,
// fsync makes data and folder entries durable, O_TMPFILE makes a file that a crash
// cannot leave behind.
#include "maintenance/file_operations.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "base/data_folder_source.h"
#include "base/private_files.h"
#include "base/same_file.h"
#include "base/stop_request.h"

namespace tv {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// The outcome of a system call that answers 0 on success and sets errno otherwise.
std::expected<void, std::error_code> call_outcome(int rc) {
  if (rc != 0) return std::unexpected(last_error());
  return {};
}

std::expected<FileMetadata, std::error_code> from_stat(int rc, const struct stat& info) {
  if (rc != 0) return std::unexpected(last_error());
  FileMetadata metadata;
  if (S_ISREG(info.st_mode)) {
    metadata.type = FileMetadata::Type::Regular;
    metadata.size = static_cast<std::uintmax_t>(info.st_size);
  } else if (S_ISDIR(info.st_mode)) {
    metadata.type = FileMetadata::Type::Directory;
  } else if (S_ISLNK(info.st_mode)) {
    metadata.type = FileMetadata::Type::Link;
  }
  metadata.links = static_cast<std::uintmax_t>(info.st_nlink);
  metadata.mode = info.st_mode & 07777;
  metadata.owner = info.st_uid;
  metadata.group = info.st_gid;
  return metadata;
}

// Opens `at` with `flags` (and `mode` for a file it creates), retried on EINTR.
std::expected<OpenFile, std::error_code> open_file(const FileAt& at, int flags, mode_t mode = 0) {
  int fd = -1;
  do {
    fd = ::openat(at.folder, at.name.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(last_error());
  return OpenFile(fd);
}

// fsync of an open descriptor, retried on EINTR.
std::expected<void, std::error_code> fsync_descriptor(int fd) {
  int rc = 0;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return call_outcome(rc);
}

// Opens `at` read-only with `extra` flags, fsyncs it and closes it.
std::expected<void, std::error_code> fsync_at(const FileAt& at, int extra) {
  auto file = open_file(at, O_RDONLY | extra);
  if (!file) return std::unexpected(file.error());
  return fsync_descriptor(file->descriptor());
}

// Writes all of `bytes` to `fd`, retried on EINTR and short writes.
std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}


// Opens `at` with `flags` without blocking (a pipe without a writer or reader, a device
// that waits) and as no controlling terminal, and refuses anything but a regular file on
// the descriptor opened; the descriptor then blocks again as usual.
std::expected<OpenFile, std::error_code> open_regular(const FileAt& at, int flags) {
  auto file = open_file(at, flags | O_NONBLOCK | O_NOCTTY);
  if (!file) return file;
  struct stat info {};
  if (::fstat(file->descriptor(), &info) != 0) return std::unexpected(last_error());
  if (!S_ISREG(info.st_mode)) return std::unexpected(not_a_regular_file());
  const int status = ::fcntl(file->descriptor(), F_GETFL);
  if (status < 0 || ::fcntl(file->descriptor(), F_SETFL, status & ~O_NONBLOCK) != 0) {
    return std::unexpected(last_error());
  }
  return file;
}

std::optional<int> read_sysctl(const char* path);

// How long a plain open waits at most for a lease to break: the kernel's lease-break
// time (after which it breaks the lease itself), and a second more.
std::chrono::milliseconds lease_wait_bound() {
  const int seconds = read_sysctl("/proc/sys/fs/lease-break-time").value_or(45);
  return std::chrono::seconds(std::min(seconds, 300) + 1);
}

// open_regular, waiting for a lease on the file to break as a plain open would: an open
// without blocking of a leased file starts the break and fails with EWOULDBLOCK, so it
// is tried again, in growing pauses, until the holder let go or the bound is reached.
// A stop asked for (stop_request.h) ends the wait at the next pause, within 200 ms, with
// `operation_canceled`: the process is to end, and a holder that never lets go would
// keep it for the whole bound.
std::expected<OpenFile, std::error_code> open_regular_waiting_for_lease(const FileAt& at, int flags) {
  auto file = open_regular(at, flags);
  if (file || file.error() != std::errc::operation_would_block) return file;
  const auto until = std::chrono::steady_clock::now() + lease_wait_bound();
  auto pause = std::chrono::milliseconds(5);
  while (std::chrono::steady_clock::now() < until) {
    if (stop_requested()) return std::unexpected(std::make_error_code(std::errc::operation_canceled));
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(200));
    file = open_regular(at, flags);
    if (file || file.error() != std::errc::operation_would_block) return file;
  }
  return file;
}

// The number in a file of /proc/sys; none where it cannot be read.
std::optional<int> read_sysctl(const char* path) {
  auto file = open_file(FileAt(path), O_RDONLY);
  if (!file) return std::nullopt;
  char text[16] = {};
  const ssize_t got = ::read(file->descriptor(), text, sizeof text - 1);
  if (got <= 0 || text[0] < '0' || text[0] > '9') return std::nullopt;
  return std::atoi(text);
}

class SystemFileOperations final : public FileOperations {
 public:
  std::expected<void, std::error_code> create_folders(const FileAt& folder) override {
    return create_private_folders(folder.folder, folder.name);
  }

  std::expected<void, std::error_code> copy_file(const FileAt& from, const FileAt& to) override {
    auto source = open_regular(from, O_RDONLY);
    if (!source) return std::unexpected(source.error());
    auto copy = open_file(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, kPrivateFileMode);
    if (!copy) return std::unexpected(copy.error());
    return copy_bytes(source->descriptor(), copy->descriptor());
  }

  std::expected<OpenFile, std::error_code> create_new_file(const FileAt& path) override {
    return open_file(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  }

  std::expected<void, std::error_code> write_file(OpenFile& file, std::string_view bytes) override {
    return write_all(file.descriptor(), bytes);
  }

  std::expected<void, std::error_code> rename_replacing(const FileAt& from, const FileAt& to) override {
    return call_outcome(::renameat(from.folder, from.name.c_str(), to.folder, to.name.c_str()));
  }

  std::expected<void, std::error_code> rename_no_replace(const FileAt& from, const FileAt& to) override {
    return call_outcome(::renameat2(from.folder, from.name.c_str(), to.folder, to.name.c_str(), RENAME_NOREPLACE));
  }

  std::expected<void, std::error_code> hard_link(const FileAt& from, const FileAt& to) override {
    return call_outcome(::linkat(from.folder, from.name.c_str(), to.folder, to.name.c_str(), 0));
  }

  std::expected<void, std::error_code> remove_file(const FileAt& path) override {
    return call_outcome(::unlinkat(path.folder, path.name.c_str(), 0));
  }

  std::expected<FileMetadata, std::error_code> metadata(const FileAt& path) override {
    struct stat info {};
    const int rc = ::fstatat(path.folder, path.name.c_str(), &info, 0);
    return from_stat(rc, info);
  }

  std::expected<FileMetadata, std::error_code> link_metadata(const FileAt& path) override {
    struct stat info {};
    const int rc = ::fstatat(path.folder, path.name.c_str(), &info, AT_SYMLINK_NOFOLLOW);
    return from_stat(rc, info);
  }

  std::expected<void, std::error_code> flush_file(const FileAt& path) override {
    return fsync_at(path, O_NOFOLLOW);
  }

  std::expected<void, std::error_code> flush_folder(const FileAt& folder) override {
    return fsync_at(folder, O_DIRECTORY);
  }

  std::expected<OpenFile, std::error_code> create_unnamed_file(const FileAt& folder) override {
    return open_file(folder, O_RDWR | O_TMPFILE, 0600);
  }

  std::expected<void, std::error_code> name_unnamed_file(OpenFile& file, const FileAt& path) override {
    // Through /proc the call needs no privilege; AT_EMPTY_PATH serves where /proc is not
    // mounted (it may need CAP_DAC_READ_SEARCH on older kernels).
    const std::string self = descriptor_path(file.descriptor());
    if (::linkat(AT_FDCWD, self.c_str(), path.folder, path.name.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
    if (errno != ENOENT) return std::unexpected(last_error());
    return call_outcome(::linkat(file.descriptor(), "", path.folder, path.name.c_str(), AT_EMPTY_PATH));
  }

  std::expected<OpenFile, std::error_code> open_for_rewrite(const FileAt& path) override {
    return open_regular_waiting_for_lease(path, O_WRONLY | O_NOFOLLOW);
  }

  std::expected<OpenFile, std::error_code> open_to_read(const FileAt& path) override {
    return open_regular(path, O_RDONLY | O_NOFOLLOW);
  }

  StickyProtections sticky_protections() override {
    // Read afresh each time: they are asked for only in a sticky shared folder. Where
    // /proc does not show them, the strictest are assumed: a file the kernel might keep
    // from a plain write is never written.
    StickyProtections protections{.symlinks = true, .regular = 2};
    if (auto symlinks = read_sysctl("/proc/sys/fs/protected_symlinks")) protections.symlinks = *symlinks != 0;
    if (auto regular = read_sysctl("/proc/sys/fs/protected_regular")) protections.regular = *regular;
    return protections;
  }

  std::expected<void, std::error_code> empty_file(OpenFile& file) override {
    int rc = 0;
    do {
      rc = ::ftruncate(file.descriptor(), 0);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return std::unexpected(last_error());
    return call_outcome(::lseek(file.descriptor(), 0, SEEK_SET) == 0 ? 0 : -1);
  }

  std::expected<void, std::error_code> flush_open_file(OpenFile& file) override {
    return fsync_descriptor(file.descriptor());
  }

  std::expected<OpenFile, std::error_code> create_private_file() override {
    return open_file(FileAt(private_temporary_folder()), O_RDWR | O_TMPFILE, 0600);
  }

  std::expected<void, std::error_code> reserve_space(OpenFile& file, std::uintmax_t size) override {
    if (size == 0) return {};
    int rc = 0;
    do {
      rc = ::fallocate(file.descriptor(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0 && (errno == EOPNOTSUPP || errno == ENOSYS)) return {};
    return call_outcome(rc);
  }

  std::expected<void, std::error_code> overwrite_with(OpenFile& target, const OpenFile& source) override {
    // Both from their beginning, whatever their offsets, through the one copy loop.
    if (::lseek(source.descriptor(), 0, SEEK_SET) < 0 || ::lseek(target.descriptor(), 0, SEEK_SET) < 0) {
      return std::unexpected(last_error());
    }
    if (auto copied = copy_bytes(source.descriptor(), target.descriptor()); !copied) return copied;
    const off_t length = ::lseek(target.descriptor(), 0, SEEK_CUR);
    if (length < 0) return std::unexpected(last_error());
    int rc = 0;
    do {
      rc = ::ftruncate(target.descriptor(), length);
    } while (rc != 0 && errno == EINTR);
    return call_outcome(rc);
  }

  std::expected<void, std::error_code> take_mode_and_owner(OpenFile& file, const FileMetadata& model) override {
    // The owner first: a change of owner clears the set-id bits, which the mode then sets.
    struct stat now {};
    if (::fstat(file.descriptor(), &now) == 0 && (now.st_uid != model.owner || now.st_gid != model.group)) {
      (void)::fchown(file.descriptor(), model.owner, model.group);
    }
    return call_outcome(::fchmod(file.descriptor(), model.mode));
  }

  std::expected<OpenFile, std::error_code> open_to_hold(const FileAt& path) override {
    return open_file(path, O_RDONLY | O_NOFOLLOW);
  }

  std::expected<void, std::error_code> rename_held_replacing(const OpenFile& held, const FileAt& from,
                                                             const FileAt& to) override {
    struct stat kept {};
    struct stat named {};
    if (::fstat(held.descriptor(), &kept) != 0) return std::unexpected(last_error());
    if (::fstatat(from.folder, from.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
      return std::unexpected(last_error());
    }
    if (!same_inode(kept, named)) return std::unexpected(std::make_error_code(std::errc::operation_canceled));
    return call_outcome(::renameat(from.folder, from.name.c_str(), to.folder, to.name.c_str()));
  }
};

}  // namespace

std::filesystem::path private_temporary_folder() {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || folder[0] != '/') folder = "/tmp";
  return folder;
}

std::expected<void, std::error_code> copy_bytes(int from, int to) {
  std::string buffer(1 << 20, '\0');
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (got == 0) return {};
    if (auto written = write_all(to, std::string_view(buffer.data(), static_cast<std::size_t>(got))); !written) {
      return written;
    }
  }
}

FileOperations& system_file_operations() {
  static SystemFileOperations operations;
  return operations;
}

std::expected<void, std::error_code> FileOperations::rename_keeping(const FileAt& from, const FileAt& to) {
  auto renamed = rename_no_replace(from, to);
  if (renamed || (renamed.error() != std::errc::invalid_argument &&
                  renamed.error() != std::errc::function_not_supported &&
                  renamed.error() != std::errc::operation_not_supported)) {
    return renamed;
  }
  // A file system without RENAME_NOREPLACE: a hard link is refused just as atomically
  // when the target exists; the temporary name is then dropped.
  auto linked = hard_link(from, to);
  if (linked) {
    (void)remove_file(from);
    return {};
  }
  if (linked.error() != std::errc::operation_not_permitted && linked.error() != std::errc::operation_not_supported) {
    return linked;
  }
  // Neither (exFAT through FUSE, for one): the target is looked for first, a link
  // itself counting as something there.
  auto there = link_metadata(to);
  if (there) return std::unexpected(std::make_error_code(std::errc::file_exists));
  if (!is_not_found(there.error())) return std::unexpected(there.error());
  return rename_replacing(from, to);
}

bool kernel_follows_link(const struct stat& folder, uid_t link_owner, uid_t follower,
                         StickyProtections protections) {
  if (!protections.symlinks || link_owner == follower) return true;
  if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return folder.st_uid == link_owner;
}

bool kernel_allows_create_open(const struct stat& folder, bool regular, uid_t file_owner, uid_t opener,
                               StickyProtections protections) {
  if ((folder.st_mode & S_ISVTX) == 0 || !regular || protections.regular == 0) return true;
  if (file_owner == folder.st_uid || file_owner == opener) return true;
  if ((folder.st_mode & S_IWOTH) != 0) return false;
  return (folder.st_mode & S_IWGRP) == 0 || protections.regular < 2;
}

bool is_not_found(const std::error_code& error) {
  return error == std::errc::no_such_file_or_directory;
}

}  // namespace tv
