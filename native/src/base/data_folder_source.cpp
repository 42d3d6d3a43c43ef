// The data folder source and its pin (see data_folder_source.h).
#include "base/data_folder_source.h"

#include <sys/stat.h>

namespace tv {

std::expected<std::filesystem::path, std::string> DataFolderSource::data_folder() const {
  auto folder = data_folder_();
  if (!folder || !pinned_) return folder;
  if (!locked_) return std::unexpected(std::string("the data folder could not be opened at start"));
  struct stat now {};
  if (::stat(folder->c_str(), &now) != 0) {
    return std::unexpected(std::string("the data folder locked at start is gone"));
  }
  if (!S_ISDIR(now.st_mode) || FolderIdentity{now.st_dev, now.st_ino} != *locked_) {
    return std::unexpected(std::string("the data folder locked at start was replaced"));
  }
  return folder;
}

std::expected<DataFolderPaths, std::string> DataFolderSource::data_folder_paths() const {
  auto folder = data_folder();
  if (!folder) return std::unexpected(std::move(folder).error());
  DataFolderPaths paths{std::move(*folder), through_held_};
  if (paths.files.empty()) paths.files = paths.named;
  return paths;
}

std::optional<FolderIdentity> DataFolderSource::identity() const {
  if (pinned_) return locked_;
  auto folder = data_folder_();
  struct stat now {};
  if (!folder || ::stat(folder->c_str(), &now) != 0 || !S_ISDIR(now.st_mode)) return std::nullopt;
  return FolderIdentity{now.st_dev, now.st_ino};
}

void DataFolderSource::pin_to(std::optional<FolderIdentity> locked, int held) {
  pinned_ = true;
  locked_ = locked;
  held_ = -1;
  through_held_.clear();
  // Used only where it holds the locked folder itself.
  struct stat seen {};
  if (!locked || held < 0 || ::fstat(held, &seen) != 0 || !S_ISDIR(seen.st_mode) ||
      FolderIdentity{seen.st_dev, seen.st_ino} != *locked) {
    return;
  }
  held_ = held;
  // Every program that takes a path to the folder's files gets one through the
  // descriptor: SQLite opens it relative to the descriptor, with /proc or without it
  // (store/descriptor_path_vfs.h), and the file steps use the descriptor itself.
  through_held_ = descriptor_path(held_);
}

}  // namespace tv
