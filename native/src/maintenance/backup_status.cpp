// The backup status (see backup_status.h).
#include "maintenance/backup_status.h"

#include "base/data_folder_source.h"
#include "maintenance/backup_errors.h"
#include "store/database.h"

namespace tv {

std::expected<BackupStatus, BackupError> read_backup_status(const DataFolderSource& data) {
  auto folder = data.data_folder();
  if (!folder) return std::unexpected(backup_database_error(DatabaseError::path(folder.error())));
  auto db = open_database(data);
  if (!db) return std::unexpected(backup_database_error(db.error()));
  auto statement = prepare_bound(*db, "SELECT value FROM app_settings WHERE key = ?1", "last_backup_at");
  if (!statement) return std::unexpected(backup_database_error(statement.error()));
  auto row = statement->step();
  if (!row) return std::unexpected(backup_database_error(row.error()));
  BackupStatus status;
  status.database_folder_label = std::string(kDatabaseFolderLabel);
  status.database_folder_path = folder->native();
  if (*row) {
    auto value = statement->column_text(0);
    if (!value) return std::unexpected(backup_database_error(value.error()));
    status.last_backup_at = std::move(*value);
  }
  return status;
}

}  // namespace tv
