// Folders held open for the files written into them (see held_folder.h).
#include "maintenance/held_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "base/private_files.h"
#include "base/same_file.h"
#include "maintenance/folder_entries.h"

namespace tv {
namespace {

// Reads errno, so it must come right after the failed call, before another call can overwrite it.
std::error_code last_error() { return {errno, std::generic_category()}; }

// Whether `path` names the folder open at `descriptor` now.
bool names_folder(const std::filesystem::path& path, int descriptor) {
  struct stat named {};
  struct stat held {};
  // stat follows links, so a path that reaches the folder through a link still counts. If either
  // call fails the answer is false, and a folder that cannot be checked is treated as a different
  // one.
  return ::stat(path.c_str(), &named) == 0 && ::fstat(descriptor, &held) == 0 && S_ISDIR(named.st_mode) &&
         same_inode(named, held);
}

}  // namespace

HeldFolder::HeldFolder(OpenFile descriptor, std::filesystem::path named, std::optional<std::filesystem::path> through_given)
    : descriptor_(std::move(descriptor)), named_(std::move(named)) {
  // An empty path given is not the same as none given: "" sets given_ and leaves through_ empty,
  // which makes path_of and path check the name at each call.
  if (through_given) {
    through_ = std::move(*through_given);
    given_ = true;
    return;
  }
  // SQLite opens this path relative to the descriptor, /proc mounted or not (see
  // store/descriptor_path_vfs.h).
  if (this->descriptor() >= 0) through_ = descriptor_path(this->descriptor());
}

std::optional<FolderIdentity> HeldFolder::identity() const { return identity_of(descriptor()); }

std::expected<std::filesystem::path, std::error_code> HeldFolder::path_of(const std::filesystem::path& name) const {
  // With through_ empty and named_ "/data", the name "x" gives "/data/x", but only while "/data"
  // is still the folder held. The check covers the moment of the call, so ask for the path anew
  // before each use.
  if (!through_.empty()) return through_ / name;
  if (!names_folder(named_, descriptor())) return std::unexpected(std::make_error_code(std::errc::operation_canceled));
  return named_ / name;
}

std::expected<std::filesystem::path, std::error_code> HeldFolder::path() const {
  if (!through_.empty()) return through_;
  if (!names_folder(named_, descriptor())) return std::unexpected(std::make_error_code(std::errc::operation_canceled));
  return named_;
}

std::expected<HeldFolder, std::error_code> HeldFolder::duplicate() const {
  const int copy = ::fcntl(descriptor(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::unexpected(last_error());
  // A path given stays the one to use; one through this descriptor becomes the copy's.
  if (given_) return HeldFolder(OpenFile(copy), named_, through_);
  // Copying through_ here would tie the new folder to this descriptor's number, which may be
  // closed or reused while the copy lives.
  return HeldFolder(OpenFile(copy), named_);
}

std::expected<HeldFolder, std::error_code> hold_folder(const std::filesystem::path& path) {
  const int fd = open_folder_at(AT_FDCWD, path.c_str(), O_PATH);
  if (fd < 0) return std::unexpected(last_error());
  return HeldFolder(OpenFile(fd), path);
}

std::expected<HeldFolder, std::error_code> hold_folder_in(const HeldFolder& parent, const std::filesystem::path& name) {
  // A link at `name` makes the open fail, where hold_safety_folder follows it.
  const int fd = open_folder_at(parent.descriptor(), name.c_str(), O_PATH | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(last_error());
  return HeldFolder(OpenFile(fd), parent.named() / name);
}

std::expected<HeldFolder, std::error_code> hold_safety_folder(const HeldFolder& data_folder) {
  const std::string name(kSafetyFolderName);
  const int fd = open_folder_at(data_folder.descriptor(), name.c_str(), O_PATH);
  if (fd < 0) return std::unexpected(last_error());
  return HeldFolder(OpenFile(fd), data_folder.named() / name);
}

std::expected<HeldFolder, std::error_code> hold_data_folder(const DataFolderSource& data) {
  auto paths = data.data_folder_paths();
  if (!paths) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  // "" where the files are reached by the folder's name: checked before each use.
  std::filesystem::path through = paths->files == paths->named ? std::filesystem::path() : paths->files;
  if (data.held_descriptor() >= 0) {
    const int copy = ::fcntl(data.held_descriptor(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return std::unexpected(last_error());
    // `through` is passed even when empty; left out, the constructor would build a path from the
    // descriptor instead.
    return HeldFolder(OpenFile(copy), std::move(paths->named), std::move(through));
  }
  // Only an unpinned folder is created. A pinned one that has gone missing fails at the open
  // below.
  if (!data.pinned()) {
    if (auto made = create_private_folders(AT_FDCWD, paths->named); !made) return std::unexpected(made.error());
  }
  const int fd = open_folder_at(AT_FDCWD, paths->named.c_str(), O_PATH);
  if (fd < 0) return std::unexpected(last_error());
  // The identity compared next is read from the open descriptor, so renaming the path after the
  // open cannot change the result.
  HeldFolder held(OpenFile(fd), std::move(paths->named), std::move(through));
  // Pinned without a lock: the folder opened must be the pinned one.
  if (data.pinned() && held.identity() != data.identity()) {
    return std::unexpected(std::make_error_code(std::errc::operation_canceled));
  }
  return held;
}

}  // namespace tv
