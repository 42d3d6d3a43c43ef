// The backup writer (see backup_writer.h).
#include "maintenance/backup_writer.h"


#include <cstdint>
#include <utility>

#include <sqlite3.h>

#include "base/text.h"
#include "maintenance/backup_connection.h"
#include "maintenance/backup_errors.h"
#include "maintenance/backup_format.h"
#include "maintenance/backup_inspection.h"
#include "maintenance/leftover_files.h"
#include "maintenance/pending_file.h"
#include "store/database.h"

namespace tv {

// Steps defined further down, used above them.
std::expected<std::filesystem::path, BackupError> make_backup_temp_path(const std::filesystem::path& target);

namespace {

bool is_plain_file_name(const std::filesystem::path& name) {
  return !name.empty() && name != "." && name != "..";
}


std::expected<void, DatabaseError> record_last_backup_at(Connection& live, std::string_view created_at) {
  auto upsert = prepare_bound(live,
                              "INSERT INTO app_settings (key, value, updated_at)\n"
                              "VALUES (?1, ?2, strftime('%Y-%m-%d %H:%M:%f', 'now'))\n"
                              "ON CONFLICT(key) DO UPDATE SET\n"
                              "value = excluded.value,\n"
                              "updated_at = excluded.updated_at",
                              "last_backup_at", created_at);
  if (!upsert) return std::unexpected(upsert.error());
  return upsert->run();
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

// A new temporary name beside `target` (see PendingFile): ".backup_tmp_" + Unix seconds
// + "_" + the process id + "_" + a number no earlier call got + "_" + the target's file
// name. Invalid for a target that is not absolute or has no folder or file name.
std::expected<std::filesystem::path, BackupError> make_backup_temp_path(const std::filesystem::path& target) {
  auto temp = PendingFile::temp_path_for(target, kBackupTempPrefix);
  if (!temp) return std::unexpected(backup_invalid(kBackupTargetMessage));
  return *temp;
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
  auto vacuum = prepare_bound(live, "VACUUM main INTO ?1", temp_path.native());
  if (!vacuum) return std::unexpected(backup_database_error(vacuum.error()));
  if (auto done = vacuum->run(); !done) return std::unexpected(backup_database_error(done.error()));
  // Without the create flag: should the copy have vanished, this fails instead of making
  // an empty database that would then be renamed onto the target.
  auto copy = open_guarded_file(temp_path, backup_read_write_flags() & ~SQLITE_OPEN_CREATE);
  if (!copy) return std::unexpected(backup_database_error(copy.error()));
  if (auto done = write_backup_metadata(*copy, app_version, created_at, schema_version); !done) {
    return std::unexpected(backup_database_error(done.error()));
  }
  if (auto held = require_backup_tables(*copy); !held) {
    if (held.error().kind != BackupError::Kind::Invalid) return std::unexpected(held.error());
    return std::unexpected(backup_database_error(DatabaseError::sqlite("the copy lacks the tables of a backup")));
  }
  return {};
}

std::expected<WrittenBackup, BackupError> write_backup_file(const std::filesystem::path& folder,
                                                            const std::filesystem::path& requested_target,
                                                            std::string_view app_version, bool record_last_backup,
                                                            ExistingTarget existing, FileOperations& files) {
  if (auto made = files.create_folders(folder); !made) return std::unexpected(backup_io_error(made.error()));
  auto live = open_live_file(folder);
  if (!live) return std::unexpected(backup_database_error(live.error()));
  auto created_at = get_local_time_text(*live);
  if (!created_at) return std::unexpected(backup_database_error(created_at.error()));
  auto schema_version = read_schema_version(*live);
  if (!schema_version) return std::unexpected(backup_database_error(schema_version.error()));

  const std::filesystem::path target = force_backup_extension(requested_target);
  if (auto checked = make_backup_temp_path(target); !checked) return std::unexpected(checked.error());
  if (auto made = files.create_folders(target.parent_path()); !made) {
    return std::unexpected(backup_io_error(made.error()));
  }
  // The copy's own temporary file: empty, so VACUUM INTO may write into it, and given up
  // with any journal beside it on every failure below.
  auto pending = PendingFile::create_beside(target, kBackupTempPrefix, PendingContent::SqliteDatabase, files);
  if (!pending) return std::unexpected(backup_io_error(pending.error()));
  if (auto copied = vacuum_into_backup(*live, pending->temp_path(), app_version, *created_at, *schema_version);
      !copied) {
    return std::unexpected(copied.error());
  }
  if (auto placed = pending->place(existing); !placed) return std::unexpected(backup_io_error(placed.error()));
  if (record_last_backup) {
    if (auto recorded = record_last_backup_at(*live, *created_at); !recorded) {
      return std::unexpected(backup_database_error(recorded.error()));
    }
  }
  return WrittenBackup{backup_file_name(target), std::move(*created_at)};
}

}  // namespace tv
