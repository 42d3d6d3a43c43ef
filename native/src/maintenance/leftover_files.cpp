// Removing leftovers of interrupted backups, restores and exports (see leftover_files.h).
#include "maintenance/leftover_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>

#include "maintenance/backup_restore.h"
#include "maintenance/folder_entries.h"
#include "maintenance/own_temporaries.h"
#include "base/decimal.h"

namespace tv {

namespace {

// Removes `prefix` from the front of `text`; false when `text` does not start with it.
bool consume(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// Removes one or more ASCII digits from the front of `text`; false when there is none.
bool consume_digits(std::string_view& text) {
  const std::size_t count = read_decimal_digits(text).length;
  text.remove_prefix(count);
  return count > 0;
}

bool is_restore_candidate_name(std::string_view name) {
  if (!consume(name, kRestoreCandidatePrefix) || !consume_digits(name) ||
      !consume(name, kRestoreCandidateExtension)) {
    return false;
  }
  constexpr std::array<std::string_view, 4> kEndings{"", "-journal", "-wal", "-shm"};
  for (std::string_view ending : kEndings) {
    if (name == ending) return true;
  }
  return false;
}

}  // namespace

bool is_leftover_file_name(std::string_view name) {
  return is_restore_candidate_name(name) || has_temporary_name_form(name);
}

namespace {

// Removes the plain files with leftover names directly in the folder `folder_fd`.
void remove_leftovers_in(int folder_fd) {
  for_each_entry_name(folder_fd, [&](const char* name) {
    if (!is_leftover_file_name(name)) return;
    struct stat info {};
    if (::fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return;
    ::unlinkat(folder_fd, name, 0);
  });
}

}  // namespace

void remove_leftover_files(const std::filesystem::path& data_folder) {
  const int folder = open_folder_at(AT_FDCWD, data_folder.c_str());
  if (folder < 0) return;
  remove_leftover_files_at(folder);
  ::close(folder);
}

void remove_leftover_files_at(int folder_fd) {
  remove_leftovers_in(folder_fd);
  const int safety_folder = open_folder_at(folder_fd, std::string(kSafetyFolderName).c_str(), O_NOFOLLOW);
  if (safety_folder < 0) return;
  remove_leftovers_in(safety_folder);
  ::close(safety_folder);
}

}  // namespace tv
