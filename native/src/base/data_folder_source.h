// Where the data lies: the per-user application data folder, asked of the platform afresh
// each time it is needed, since the platform may be unable to name one. The record store,
// maintenance and the developer log take this rather than the application around it.
//
// A running program locks its data folder at start (one instance per folder) and then
// pins its source to that folder: from then on a folder that is gone, or another folder
// now at the same path (moved away, deleted, replaced), is answered as a failure of the
// data folder, so that nothing is ever made anew where the locked folder used to be.
//
// The pin also takes the descriptor that holds the lock, and the folder's files are then
// reached through it: by the *at calls on the descriptor, and by a path through it
// ("/proc/self/fd/N/<name>") where a call wants a path (SQLite).
// Such a path leads into the locked folder itself wherever it has been moved, and into no
// folder at all once it is deleted, so a folder put in its place never receives a file.
// SQLite opens such a path relative to the descriptor whether or not /proc is mounted
// (store/descriptor_path_vfs.h), so no connection ever reaches the files by the name.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tv {

// Resolves the per-user application data folder; an error text when the platform
// cannot name one.
using DataFolderResolver = std::function<std::expected<std::filesystem::path, std::string>()>;

// Which folder a path names on its file system: two paths name the same folder exactly
// when both fields match.
struct FolderIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

// The start of a path through a descriptor of this process: the descriptor's number, then
// "/" and the path inside the folder it holds open.
inline constexpr std::string_view kDescriptorPathPrefix = "/proc/self/fd/";

// The path through the descriptor `descriptor` itself: the file or folder it holds open.
inline std::filesystem::path descriptor_path(int descriptor) {
  return std::string(kDescriptorPathPrefix) + std::to_string(descriptor);
}

// The data folder by its two paths: as the platform names it (shown to the user, compared
// with the paths the user names) and as its files are reached (see above). The two are
// the same path when no descriptor is held.
struct DataFolderPaths {
  std::filesystem::path named;
  std::filesystem::path files;
};

class DataFolderSource {
 public:
  explicit DataFolderSource(DataFolderResolver data_folder) : data_folder_(std::move(data_folder)) {}

  // The folder as the resolver names it now (it need not exist yet), or its error text.
  // Once pinned, the folder must still be the pinned one (one stat of the path): a folder
  // that is gone or is another one is an error, and so is every call when the folder
  // could not be opened at start.
  std::expected<std::filesystem::path, std::string> data_folder() const;

  // Both paths of the folder after the same check as data_folder(); its files are
  // reached through `files` alone.
  std::expected<DataFolderPaths, std::string> data_folder_paths() const;

  // Pins the source to the folder that the program locked at start: `locked` is that
  // folder's identity, or none when it could not be opened; `held` is the descriptor that
  // holds the lock (-1 when none is held; one that is not the locked folder is not
  // used, and the files are then reached by the name), which must stay open for as long as the
  // source is used. Call once, before any other thread uses the source. Without a pin
  // (tests, the benchmark) the folder is taken as named.
  void pin_to(std::optional<FolderIdentity> locked, int held = -1);

  // Which folder is the data folder, for telling whether a path leads into it: once
  // pinned, the locked folder's identity, wherever it has gone meanwhile (none when it
  // could not be opened at start); without a pin, the folder standing at its name now
  // (none when nothing does, or the platform names none).
  std::optional<FolderIdentity> identity() const;

  // The descriptor that holds the folder's lock, for the *at calls; -1 when none.
  int held_descriptor() const { return held_; }

  // Whether the source is pinned: then the folder exists whenever data_folder() names it,
  // and one that is missing a moment later must not be made again.
  bool pinned() const { return pinned_; }

 private:
  DataFolderResolver data_folder_;
  bool pinned_ = false;
  std::optional<FolderIdentity> locked_;
  int held_ = -1;
  // "/proc/self/fd/N" for the held descriptor; empty when the files are reached by the
  // folder's name (no descriptor is held).
  std::filesystem::path through_held_;
};

}  // namespace tv
