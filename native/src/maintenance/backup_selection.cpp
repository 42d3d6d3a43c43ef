// The pending backup selection (see backup_selection.h).
#include "maintenance/backup_selection.h"

#include <utility>

namespace tv {

bool PendingBackupSlot::replace(PendingBackupSelection selection) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (broken_) return false;
  // Moves only: nothing here can fail part-way and leave the slot half-changed.
  selection_ = std::move(selection);
  return true;
}

PendingBackupSlot::Taken PendingBackupSlot::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (broken_) return Taken{true, std::nullopt};
  Taken taken{false, std::move(selection_)};
  selection_.reset();
  return taken;
}

void PendingBackupSlot::mark_broken_for_test() {
  std::lock_guard<std::mutex> lock(mutex_);
  broken_ = true;
}

PendingBackupSlot& pending_backup_selection() {
  static PendingBackupSlot slot;
  return slot;
}

std::string make_backup_token(std::chrono::system_clock::time_point now) {
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return "backup-" + std::to_string(millis > 0 ? millis : 0);
}

}  // namespace tv
