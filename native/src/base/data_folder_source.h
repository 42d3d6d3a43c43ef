// Where the data lies: the per-user application data folder, asked of the platform afresh
// each time it is needed, since the platform may be unable to name one. The record store,
// maintenance and the developer log take this rather than the application around it.
//
// A running program locks its data folder at start (one instance per folder) and then
// pins its source to that folder: from then on a folder that is gone, or another folder
// now at the same path (moved away, deleted, replaced), is answered as a failure of the
// data folder, so that nothing is ever made anew where the locked folder used to be.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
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

class DataFolderSource {
 public:
  explicit DataFolderSource(DataFolderResolver data_folder) : data_folder_(std::move(data_folder)) {}

  // The folder as the resolver names it now (it need not exist yet), or its error text.
  // Once pinned, the folder must still be the pinned one (one stat of the path): a folder
  // that is gone or is another one is an error, and so is every call when the folder
  // could not be opened at start.
  std::expected<std::filesystem::path, std::string> data_folder() const;

  // Pins the source to the folder that the program locked at start: `locked` is that
  // folder's identity, or none when it could not be opened. Call once, before any other
  // thread uses the source. Without a pin (tests, the benchmark) the folder is taken as
  // named.
  void pin_to(std::optional<FolderIdentity> locked) {
    pinned_ = true;
    locked_ = locked;
  }

  // Whether the source is pinned: then the folder exists whenever data_folder() names it,
  // and one that is missing a moment later must not be made again.
  bool pinned() const { return pinned_; }

 private:
  DataFolderResolver data_folder_;
  bool pinned_ = false;
  std::optional<FolderIdentity> locked_;
};

}  // namespace tv
