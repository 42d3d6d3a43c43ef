// One running instance per data folder: an exclusive flock on a descriptor of the data
// folder itself, taken by the window and by the test host before anything opens the
// database and held until the process ends. There is no lock file that could be deleted,
// moved or made unopenable while the lock is held. Within one process SQLite's locking
// and the live-file gate keep commands apart; across processes only this lock does, since
// a restore renames files that another process may still hold open.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/data_folder_source.h"

namespace tv {

// The lock file that earlier versions locked in the data folder; removed by the holder.
inline constexpr std::string_view kPreviousLockFileName = "torvanelis.lock";

class InstanceLock {
 public:
  enum class State {
    Held,           // this process holds the lock until the object goes away
    HeldByAnother,  // another running process holds it: refuse the start
    Unavailable,    // the folder could not be made or opened, or its file system
                    // refused the lock: start without it
  };

  // Creates `data_folder` (with its parents) when missing, opens it and tries the lock
  // once, without waiting. Only a lock that another process (or another open of the same
  // folder) holds gives HeldByAnother, and so does the lock file of earlier versions while
  // an instance of one holds it; any other failure gives Unavailable. Once held, that
  // lock file is removed from the folder.
  static InstanceLock take(const std::filesystem::path& data_folder);

  // Not taken: what take() gives when there is no data folder to lock.
  static InstanceLock unavailable() { return InstanceLock(-1, State::Unavailable, std::nullopt); }

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // Lets go of the lock (closing the folder's descriptor releases it).
  ~InstanceLock();

  State state() const { return state_; }
  // The folder that was opened (and locked, when Held); none when it could not be opened.
  const std::optional<FolderIdentity>& folder() const { return folder_; }
  // The descriptor of the folder that holds the lock, open until the object goes away;
  // -1 unless Held. The folder's files are reached through it (see DataFolderSource).
  int descriptor() const { return fd_; }

 private:
  InstanceLock(int fd, State state, std::optional<FolderIdentity> folder)
      : fd_(fd), state_(state), folder_(folder) {}

  int fd_;
  State state_;
  std::optional<FolderIdentity> folder_;
};

}  // namespace tv
