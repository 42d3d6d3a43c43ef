// One running instance per data folder: an exclusive flock on a lock file in the data
// folder, taken by the window and by the test host before anything opens the database
// and held until the process ends. Within one process SQLite's locking and the live-file
// gate keep commands apart; across processes only this lock does, since a restore renames
// files that another process may still hold open.
#pragma once

#include <filesystem>
#include <string_view>

namespace tv {

inline constexpr std::string_view kInstanceLockFileName = "torvanelis.lock";

class InstanceLock {
 public:
  enum class State {
    Held,           // this process holds the lock until the object goes away
    HeldByAnother,  // another running process holds it: refuse the start
    Unavailable,    // the lock file could not be made: start without it
  };

  // Creates `data_folder` (with its parents) and the lock file when missing, and tries
  // the lock once, without waiting. Only a lock that another process (or another open of
  // the same file) holds gives HeldByAnother; any other failure gives Unavailable.
  static InstanceLock take(const std::filesystem::path& data_folder);

  // Not taken: what take() gives when there is no data folder to lock.
  static InstanceLock unavailable() { return InstanceLock(-1, State::Unavailable); }

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // Lets go of the lock (closing the file releases it); the file itself stays.
  ~InstanceLock();

  State state() const { return state_; }

 private:
  InstanceLock(int fd, State state) : fd_(fd), state_(state) {}

  int fd_;
  State state_;
};

}  // namespace tv
