// The real file system behind FileOperations (see file_operations.h), on POSIX calls so
// that every step is exactly one system call with a known meaning: rename(2) replaces
// atomically, renameat2 with RENAME_NOREPLACE refuses an existing target atomically,
// fsync makes data and folder entries durable.
#include "maintenance/file_operations.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tv {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// The outcome of a system call that answers 0 on success and sets errno otherwise.
std::expected<void, std::error_code> call_outcome(int rc) {
  if (rc != 0) return std::unexpected(last_error());
  return {};
}

// The outcome of a std::filesystem call that reports its failure in `ec`.
std::expected<void, std::error_code> filesystem_outcome(const std::error_code& ec) {
  if (ec) return std::unexpected(ec);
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
  return metadata;
}

// Opens `path` read-only with `extra` flags, fsyncs it and closes it.
std::expected<void, std::error_code> fsync_path(const std::filesystem::path& path, int extra) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | extra);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(last_error());
  int rc = 0;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  const std::error_code error = rc != 0 ? last_error() : std::error_code{};
  ::close(fd);
  if (error) return std::unexpected(error);
  return {};
}

class SystemFileOperations final : public FileOperations {
 public:
  std::expected<void, std::error_code> create_folders(const std::filesystem::path& folder) override {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return filesystem_outcome(ec);
  }

  std::expected<void, std::error_code> copy_file(const std::filesystem::path& from,
                                                 const std::filesystem::path& to) override {
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, ec);
    return filesystem_outcome(ec);
  }

  std::expected<OpenFile, std::error_code> create_new_file(const std::filesystem::path& path) override {
    int fd = -1;
    do {
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(last_error());
    return OpenFile(fd);
  }

  std::expected<void, std::error_code> write_file(OpenFile& file, std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t written = ::write(file.descriptor(), bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(last_error());
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
  }

  std::expected<void, std::error_code> rename_replacing(const std::filesystem::path& from,
                                                        const std::filesystem::path& to) override {
    return call_outcome(::rename(from.c_str(), to.c_str()));
  }

  std::expected<void, std::error_code> rename_keeping(const std::filesystem::path& from,
                                                      const std::filesystem::path& to) override {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return std::unexpected(last_error());
    // A file system without RENAME_NOREPLACE: a hard link is refused just as atomically
    // when the target exists; the temporary name is then dropped.
    if (::link(from.c_str(), to.c_str()) != 0) return std::unexpected(last_error());
    ::unlink(from.c_str());
    return {};
  }

  std::expected<void, std::error_code> remove_file(const std::filesystem::path& path) override {
    return call_outcome(::unlink(path.c_str()));
  }

  std::expected<FileMetadata, std::error_code> metadata(const std::filesystem::path& path) override {
    struct stat info {};
    const int rc = ::stat(path.c_str(), &info);
    return from_stat(rc, info);
  }

  std::expected<FileMetadata, std::error_code> link_metadata(const std::filesystem::path& path) override {
    struct stat info {};
    const int rc = ::lstat(path.c_str(), &info);
    return from_stat(rc, info);
  }

  std::expected<void, std::error_code> flush_file(const std::filesystem::path& path) override {
    return fsync_path(path, 0);
  }

  std::expected<void, std::error_code> flush_folder(const std::filesystem::path& folder) override {
    return fsync_path(folder, O_DIRECTORY);
  }

  std::expected<OpenFile, std::error_code> open_to_hold(const std::filesystem::path& path) override {
    int fd = -1;
    do {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(last_error());
    return OpenFile(fd);
  }

  std::expected<void, std::error_code> rename_held_replacing(const OpenFile& held, const std::filesystem::path& from,
                                                             const std::filesystem::path& to) override {
    struct stat kept {};
    struct stat named {};
    if (::fstat(held.descriptor(), &kept) != 0) return std::unexpected(last_error());
    if (::lstat(from.c_str(), &named) != 0) return std::unexpected(last_error());
    if (kept.st_dev != named.st_dev || kept.st_ino != named.st_ino) {
      return std::unexpected(std::make_error_code(std::errc::operation_canceled));
    }
    return call_outcome(::rename(from.c_str(), to.c_str()));
  }
};

}  // namespace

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

FileOperations& system_file_operations() {
  static SystemFileOperations operations;
  return operations;
}

bool is_not_found(const std::error_code& error) {
  return error == std::errc::no_such_file_or_directory;
}

}  // namespace tv
