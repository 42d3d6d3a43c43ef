// The pending backup selection: the one backup file that the user picked and that passed
// its inspection, remembered under a one-time token until the next restore attempt. The
// page never sends a path: only a file chosen in this process's own open dialog can be
// restored, each token serves one attempt, and the latest inspection wins.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "base/reply_records.h"

namespace tv {

// A remembered choice.
struct PendingBackupSelection {
  std::string token;             // "backup-" + Unix milliseconds
  std::filesystem::path path;    // exactly as the dialog answered it
  BackupInfo info;               // what that inspection found
};

// The slot that holds at most one selection behind its own mutex, held only for the
// moment of a replace or a take (never across a dialog, an inspection, a restore or a
// database call, and never together with the lock state's mutex). A fault inside the
// critical section would break the slot for good: replace then stores nothing and take
// reports the broken state.
class PendingBackupSlot {
 public:
  // Puts `selection` in, discarding any earlier one. False when the slot is broken.
  bool replace(PendingBackupSelection selection);

  // What take answers: the slot was broken (and is left alone), or its content (none
  // when empty), after which the slot is empty.
  struct Taken {
    bool broken = false;
    std::optional<PendingBackupSelection> selection;
  };
  Taken take();

  // For tests of the broken state.
  void mark_broken_for_test();

 private:
  std::mutex mutex_;
  bool broken_ = false;
  std::optional<PendingBackupSelection> selection_;
};

// The process-wide slot, created empty on first use.
PendingBackupSlot& pending_backup_selection();

// "backup-" + the milliseconds since 1970 of `now` in decimal (0 before 1970).
std::string make_backup_token(std::chrono::system_clock::time_point now);

}  // namespace tv
