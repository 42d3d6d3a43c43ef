// Removing leftovers of interrupted backups and restores (see leftover_files.h).
#include "maintenance/leftover_files.h"

#include <array>
#include <system_error>

#include "maintenance/backup_restore.h"
#include "base/decimal.h"

namespace tv {

// Steps defined further down, used above them.
bool is_leftover_file_name(std::string_view name);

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

bool is_backup_temp_name(std::string_view name) {
  return consume(name, kBackupTempPrefix) && consume_digits(name) && consume(name, "_") && !name.empty();
}

// Removes the plain files with leftover names directly in `folder`, if it is a folder.
void remove_leftovers_in(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator entries(folder, ec);
  if (ec) return;
  for (const std::filesystem::directory_iterator end; entries != end; entries.increment(ec)) {
    if (ec) return;
    const std::filesystem::path& path = entries->path();
    if (!is_leftover_file_name(path.filename().native())) continue;
    std::error_code status_error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, status_error))) continue;
    std::error_code remove_error;
    std::filesystem::remove(path, remove_error);
  }
}

}  // namespace

// True for the file names above: a restore candidate or one of its "-journal", "-wal"
// and "-shm" files, or a backup temporary (".backup_tmp_" digits "_" and at least one
// more character), in either of the forms this program has used for them.
bool is_leftover_file_name(std::string_view name) {
  return is_restore_candidate_name(name) || is_backup_temp_name(name);
}

void remove_leftover_files(const std::filesystem::path& data_folder) {
  remove_leftovers_in(data_folder);
  const std::filesystem::path safety_folder = data_folder / kSafetyFolderName;
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(safety_folder, ec))) {
    remove_leftovers_in(safety_folder);
  }
}

}  // namespace tv
