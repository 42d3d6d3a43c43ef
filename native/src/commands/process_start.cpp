// Start-up steps shared by the window and the test host (see process_start.h).
#include "commands/process_start.h"

#include <malloc.h>

#include "commands/private_data_folder.h"
#include "maintenance/held_folder.h"
#include "maintenance/leftover_files.h"

namespace tv {

namespace {

// The values glibc itself settles on after a 16 MiB block is freed: blocks below 16 MiB
// come from the heap, and up to 32 MiB of free space at its top is kept for reuse.
// Larger blocks (a very large list or export) are still mapped and unmapped on their own.
constexpr int kMmapThresholdBytes = 16 << 20;
constexpr int kTrimThresholdBytes = 32 << 20;

}  // namespace

void set_allocator_thresholds() {
  mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
  mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
}

InstanceLock claim_data_folder(Application& app) {
  auto folder = app.data_folder();
  if (!folder) {
    app.pin_to(std::nullopt);
    return InstanceLock::unavailable();
  }
  InstanceLock lock = InstanceLock::take(*folder);
  app.pin_to(lock.folder(), lock.descriptor());
  // Held, or opened without the lock (a file system that has none): the folder the pin
  // names, through the lock's descriptor or checked at its name, is narrowed.
  if (lock.state() != InstanceLock::State::HeldByAnother) {
    if (auto held = hold_data_folder(app)) narrow_data_folder(held->descriptor(), *folder);
  }
  if (lock.state() == InstanceLock::State::Held) remove_leftover_files_at(lock.descriptor());
  return lock;
}

}  // namespace tv
