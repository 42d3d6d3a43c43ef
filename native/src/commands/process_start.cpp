// Start-up steps shared by the window and the test host (see process_start.h).
#include "commands/process_start.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/private_data_folder.h"
#include "maintenance/folder_entries.h"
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
  if (lock.state() == InstanceLock::State::Held) {
    narrow_data_folder(lock.descriptor(), *folder);
    remove_leftover_files_at(lock.descriptor());
  } else if (lock.state() == InstanceLock::State::Unavailable && lock.folder()) {
    // Opened but not locked (a file system without the lock): narrowed all the same,
    // through a descriptor of the very folder that was opened.
    const int opened = open_folder_at(AT_FDCWD, folder->c_str());
    struct stat seen {};
    if (opened >= 0 && ::fstat(opened, &seen) == 0 && FolderIdentity{seen.st_dev, seen.st_ino} == *lock.folder()) {
      narrow_data_folder(opened, *folder);
    }
    if (opened >= 0) ::close(opened);
  }
  return lock;
}

}  // namespace tv
