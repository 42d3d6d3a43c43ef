// The backup writer (see backup_writer.h).
#include "maintenance/backup_writer.h"


#include <cstdint>
#include <utility>

#include <sqlite3.h>

#include "base/same_file.h"
#include "base/text.h"
#include "maintenance/backup_connection.h"
#include "maintenance/backup_errors.h"
#include "maintenance/backup_format.h"
#include "maintenance/backup_inspection.h"
#include "maintenance/leftover_files.h"
#include "maintenance/pending_file.h"
#include "store/database.h"
#include "store/try.h"

namespace tv {

// Steps defined further down, used above them.
std::expected<std::filesystem::path, BackupError> make_backup_temp_path(const std::filesystem::path& target);

namespace {

bool is_plain_file_name(const std::filesystem::path& name) {
  return !name.empty() && name != "." && name != "..";
}


std::expected<void, DatabaseError> record_last_backup_at(Connection& live, std::string_view created_at) {
  return run_bound(live,
                   "INSERT INTO app_settings (key, value, updated_at)\n"
                   "VALUES (?1, ?2, strftime('%Y-%m-%d %H:%M:%f', 'now'))\n"
                   "ON CONFLICT(key) DO UPDATE SET\n"
                   "value = excluded.value,\n"
                   "updated_at = excluded.updated_at",
                   "last_backup_at", created_at);
}

}  // namespace

std::filesystem::path force_backup_extension(const std::filesystem::path& path) {
  if (!is_plain_file_name(path.filename())) return path;
  const std::string extension = path.extension().string();  // "" or "." followed by the rest
  if (extension.size() == 4 && ascii_lower(extension.substr(1)) == kBackupExtension) return path;
  std::filesystem::path changed = path;
  changed.replace_extension(kBackupExtension);
  return changed;
}

// A new temporary name beside `target` (see PendingFile and own_temporary_name):
// ".backup_tmp_" + Unix seconds + "_" + the process id + "_" + its start time + "_" + a
// number no earlier call got + "_" + the target's file name. Invalid for a target that
// is not absolute or has no folder or file name.
std::expected<std::filesystem::path, BackupError> make_backup_temp_path(const std::filesystem::path& target) {
  auto temp = PendingFile::temp_path_for(target, kBackupTempPrefix);
  if (!temp) return std::unexpected(backup_invalid(kBackupTargetMessage));
  return std::move(*temp);
}

// VACUUM INTO `temp_path` (which must be missing or empty) on the live connection, then
// the metadata rows written into the new file through a second connection that opens
// the file without the create flag, so a file that vanished meanwhile is a failure, not
// a new empty database; last, that connection checks that the file holds every table a
// backup must hold. Database on any failure.
std::expected<void, BackupError> vacuum_into_backup(Connection& live, const std::filesystem::path& temp_path,
                                                    std::string_view app_version, std::string_view created_at,
                                                    std::int64_t schema_version) {
  // The path's own bytes, so the copy lands exactly where the rename will look for it.
  TV_RETURN_IF_ERROR(run_bound(live, "VACUUM main INTO ?1", temp_path.native()));
  // Without the create flag: should the copy have vanished, this fails instead of making
  // an empty database that would then be renamed onto the target.
  TV_ASSIGN_OR_RETURN(auto copy, open_guarded_file(temp_path, backup_read_write_flags() & ~SQLITE_OPEN_CREATE));
  TV_RETURN_IF_ERROR(write_backup_metadata(copy, app_version, created_at, schema_version));
  if (auto held = require_backup_tables(copy); !held) {
    if (held.error().kind != BackupError::Kind::Invalid) return std::unexpected(held.error());
    return std::unexpected(DatabaseError::sqlite("the copy lacks the tables of a backup"));
  }
  return {};
}

std::expected<WrittenBackup, BackupError> write_backup_file(const std::filesystem::path& folder,
                                                            const std::filesystem::path& requested_target,
                                                            std::string_view app_version, bool record_last_backup,
                                                            ExistingTarget existing, FileOperations& files) {
  TV_RETURN_IF_ERROR(backup_io(files.create_folders(folder)));
  TV_ASSIGN_OR_RETURN(auto live, open_live_file(folder));
  TV_ASSIGN_OR_RETURN(std::string created_at, get_local_time_text(live));
  TV_ASSIGN_OR_RETURN(const std::int64_t schema_version, read_schema_version(live));

  const std::filesystem::path target = force_backup_extension(requested_target);
  TV_RETURN_IF_ERROR(make_backup_temp_path(target));
  // A file that is replaced is written through the links at its name, in the folder of
  // the file they lead to; a name that must stay free is taken as it is.
  std::filesystem::path file = target;
  if (existing == ExistingTarget::Replace) {
    TV_ASSIGN_OR_RETURN(file, backup_io(final_link_target(target)));
    TV_RETURN_IF_ERROR(make_backup_temp_path(file));
  }
  TV_RETURN_IF_ERROR(backup_io(files.create_folders(file.parent_path())));
  // The copy's own temporary file: empty, so VACUUM INTO may write into it, and given up
  // with any journal beside it on every failure below.
  TV_ASSIGN_OR_RETURN(auto pending, backup_io(PendingFile::create_beside(file, kBackupTempPrefix,
                                                                         PendingContent::SqliteDatabase, files)));
  TV_RETURN_IF_ERROR(vacuum_into_backup(live, pending.temp_path(), app_version, created_at, schema_version));
  TV_RETURN_IF_ERROR(backup_io(pending.place(existing)));
  if (record_last_backup) {
    TV_RETURN_IF_ERROR(record_last_backup_at(live, created_at));
  }
  return WrittenBackup{backup_file_name(target), std::move(created_at)};
}

}  // namespace tv
