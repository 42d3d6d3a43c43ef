// Helpers for tests that need a data folder: a temporary folder that removes itself, the
// names and the bytes of what a test finds in it, and a data folder source that names a
// given path (or cannot name one). Header-only; for tests alone.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/data_folder_source.h"

namespace tv::test {

// A fresh, empty folder under the system's temporary folder, removed with everything in
// it when the object is destroyed. path() is empty if the folder could not be made.
class TempFolder {
 public:
  TempFolder() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "tv-test-XXXXXX").string();
    if (ec) return;
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }

  const std::filesystem::path& path() const { return path_; }
  // A path inside the folder (not created).
  std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

 private:
  std::filesystem::path path_;
};

// The names in `folder`, sorted: what a test compares to see that nothing was added or left.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The bytes of `file`, whole; empty when it cannot be read.
inline std::string file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A resolver that always names `data_folder` (which need not exist yet).
inline DataFolderResolver resolver_of(std::filesystem::path data_folder) {
  return [folder = std::move(data_folder)]() -> std::expected<std::filesystem::path, std::string> {
    return folder;
  };
}

// A resolver that never names a folder: it fails with `error`.
inline DataFolderResolver failing_resolver(std::string error) {
  return [error = std::move(error)]() -> std::expected<std::filesystem::path, std::string> {
    return std::unexpected(error);
  };
}

// A data folder source on `data_folder`.
inline DataFolderSource data_folder_at(std::filesystem::path data_folder) {
  return DataFolderSource(resolver_of(std::move(data_folder)));
}

// A data folder source whose data_folder() fails with `error`.
inline DataFolderSource unresolvable_data_folder(std::string error = "no data folder") {
  return DataFolderSource(failing_resolver(std::move(error)));
}

// A data folder source pinned, as a running program pins it, to the existing folder
// `data_folder`, held open by a descriptor of this object's own: its files are reached
// through that descriptor, and a folder moved or replaced meanwhile gives the source's
// data-folder failure. Keep the object for as long as the source is used.
class HeldDataFolder {
 public:
  explicit HeldDataFolder(const std::filesystem::path& data_folder)
      : fd_(::open(data_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), source_(resolver_of(data_folder)) {
    struct stat opened {};
    if (fd_ >= 0 && ::fstat(fd_, &opened) == 0) {
      source_.pin_to(FolderIdentity{opened.st_dev, opened.st_ino}, fd_);
    } else {
      source_.pin_to(std::nullopt);
    }
  }
  HeldDataFolder(const HeldDataFolder&) = delete;
  HeldDataFolder& operator=(const HeldDataFolder&) = delete;
  ~HeldDataFolder() {
    if (fd_ >= 0) ::close(fd_);
  }

  const DataFolderSource& source() const { return source_; }
  int descriptor() const { return fd_; }

 private:
  int fd_;
  DataFolderSource source_;
};

}  // namespace tv::test
