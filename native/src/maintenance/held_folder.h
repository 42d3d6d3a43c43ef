// A folder held open by a descriptor for the files written into it: a folder the user
// chose, once checked, or the data folder. Every step on its files goes through the
// descriptor (see FileAt), so the folder that was checked is the one written, wherever
// its path leads meanwhile. SQLite, which wants a path, is given one through the
// descriptor ("/proc/self/fd/N/<name>"), which it opens relative to the descriptor with
// /proc or without it (see store/descriptor_path_vfs.h); never the folder's name.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/data_folder_source.h"
#include "maintenance/file_operations.h"

namespace tv {

// The folder of the safety copies, in the data folder; never emptied. Given as a link to
// a folder, it is the folder the link leads to.
inline constexpr std::string_view kSafetyFolderName = "restore-backups";

class HeldFolder {
 public:
  HeldFolder() = default;
  // Takes `descriptor`, a folder open (O_PATH serves) that `named` named when it was
  // opened. Its files are reached through "/proc/self/fd/N" of this descriptor; or, where
  // `through` is given, through that path ("": by the folder's name, checked), as the
  // data folder's files are reached by every connection.
  HeldFolder(OpenFile descriptor, std::filesystem::path named,
             std::optional<std::filesystem::path> through = std::nullopt);

  int descriptor() const { return descriptor_.descriptor(); }
  // The folder's path as it was when opened: for messages.
  const std::filesystem::path& named() const { return named_; }
  // `name` in this folder, for the file steps.
  FileAt at(const std::filesystem::path& name) const { return FileAt(descriptor(), name); }
  // The folder itself, for the steps on a folder.
  FileAt itself() const { return FileAt(descriptor(), "."); }
  // The folder's device and inode; none when they cannot be read.
  std::optional<FolderIdentity> identity() const;

  // A path to `name` in this folder for SQLite: through the descriptor; for a data folder
  // reached by its name (no descriptor held, see hold_data_folder), the folder's path
  // once it is checked to name this folder still (`operation_canceled` when it does not).
  std::expected<std::filesystem::path, std::error_code> path_of(const std::filesystem::path& name) const;

  // The folder's own path for a program that takes one, as path_of gives its files.
  std::expected<std::filesystem::path, std::error_code> path() const;

  // Another descriptor of the same folder (and the same open file description, so a lock
  // on it stays as long as either is open).
  std::expected<HeldFolder, std::error_code> duplicate() const;

 private:
  OpenFile descriptor_;
  std::filesystem::path named_;
  std::filesystem::path through_;  // a path through a descriptor; empty: by the name
  bool given_ = false;             // through_ was given, not found for this descriptor
};

// Opens the folder at `path`, links followed, as a descriptor to hold (O_PATH).
std::expected<HeldFolder, std::error_code> hold_folder(const std::filesystem::path& path);

// The folder `name` in the held folder `parent`, never through a link there, held.
std::expected<HeldFolder, std::error_code> hold_folder_in(const HeldFolder& parent, const std::filesystem::path& name);

// The safety folder of the held data folder `data_folder`, held: the folder at its name,
// or where it is a link, the folder the link leads to.
std::expected<HeldFolder, std::error_code> hold_safety_folder(const HeldFolder& data_folder);

// The data folder of `data`, held for the *at calls: a second descriptor of the one that
// holds its lock; where no lock is held, the folder at its name, which must still be the
// pinned one; without a pin, the folder at its name, made first when missing. Its paths
// are the data folder's files path (DataFolderPaths::files), the one every connection to
// the live file uses.
std::expected<HeldFolder, std::error_code> hold_data_folder(const DataFolderSource& data);

}  // namespace tv
