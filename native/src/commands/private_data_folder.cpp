// Narrowing the data folder of an earlier install at start (see private_data_folder.h).
#include "commands/private_data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/file_name.h"
#include "base/open_file.h"
#include "base/private_files.h"
#include "commands/developer_log.h"
#include "maintenance/folder_entries.h"
#include "maintenance/held_folder.h"
#include "store/database.h"

namespace tv {
namespace {

// Every entry of the safety copy folder in the data folder: safety copies, and the
// temporaries of one that a crash left. Not through a link.
void narrow_safety_copies(int folder_fd, dev_t device) {
  const std::string name(kSafetyFolderName);
  const OpenFile safety(open_folder_at(folder_fd, name.c_str(), O_NOFOLLOW));
  if (safety.descriptor() < 0) return;
  struct stat info {};
  // Only a folder of this account's on the same device, which nobody else may change
  // once narrowed itself.
  if (::fstat(safety.descriptor(), &info) == 0 && info.st_dev == device && info.st_uid == ::geteuid() &&
      (info.st_mode & 07077) == 0) {
    for_each_entry_name(safety.descriptor(), [&](const char* entry) {
      if (std::string_view(entry) != "." && std::string_view(entry) != "..") {
        narrow_to_owner(safety.descriptor(), entry, device);
      }
    });
  }
}

}  // namespace

void narrow_data_folder(int folder_fd, const std::filesystem::path& named) {
  struct stat folder {};
  if (::fstat(folder_fd, &folder) != 0) return;
  struct stat at_name {};
  struct stat parent {};
  const bool link = ::lstat(named.c_str(), &at_name) == 0 && S_ISLNK(at_name.st_mode);
  const bool mount = ::fstatat(folder_fd, "..", &parent, 0) != 0 || parent.st_dev != folder.st_dev;
  // The folder first: once it is the account's alone, nobody else can put anything in
  // place of the entries narrowed after it.
  if (!link && !mount) narrow_to_owner(folder_fd, ".", folder.st_dev);

  const std::string live(kDatabaseFileName);
  narrow_to_owner(folder_fd, live.c_str(), folder.st_dev);
  for (std::string_view suffix : kSqliteSideFileSuffixes) {
    narrow_to_owner(folder_fd, (live + std::string(suffix)).c_str(), folder.st_dev);
  }
  narrow_to_owner(folder_fd, std::string(kDeveloperLogFileName).c_str(), folder.st_dev);
  narrow_to_owner(folder_fd, std::string(kSafetyFolderName).c_str(), folder.st_dev);
  narrow_safety_copies(folder_fd, folder.st_dev);
}

}  // namespace tv
