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

}  // namespace tv
