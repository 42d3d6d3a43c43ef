// Making a backup on request (see backup_creation.h).
#include "maintenance/backup_creation.h"

#include <nlohmann/json.hpp>

#include "base/data_folder_source.h"
#include "maintenance/backup_connection.h"
#include "maintenance/backup_errors.h"
#include "maintenance/backup_format.h"
#include "store/audit_log.h"
#include "store/database.h"

namespace tv {

namespace {

// "トルバネル_backup_" + the local time as YYYYMMDD_HHMMSS + ".tvb", or the SQLite failure.
std::expected<std::string, DatabaseError> make_default_backup_file_name(Connection& db) {
  auto statement = db.prepare("SELECT strftime('%Y%m%d_%H%M%S', 'now', 'localtime')");
  if (!statement) return std::unexpected(statement.error());
  if (auto row = statement->step_row(); !row) return std::unexpected(row.error());
  auto time = statement->column_text(0);
  if (!time) return std::unexpected(time.error());
  return "トルバネル_backup_" + *time + ".tvb";
}

}  // namespace

std::expected<std::string, DatabaseError> read_default_backup_file_name(const std::filesystem::path& folder) {
  auto db = open_live_file(folder);
  if (!db) return std::unexpected(db.error());
  auto name = make_default_backup_file_name(*db);
  if (!name) return std::string(kDefaultBackupFileNameFallback);
  return std::move(*name);
}

std::expected<WrittenBackup, BackupError> create_backup_with_audit(const DataFolderSource& data,
                                                                   const std::filesystem::path& chosen,
                                                                   std::string_view app_version,
                                                                   const CurrentOperator& actor,
                                                                   FileOperations& files) {
  auto folder = data.data_folder();
  if (!folder) return std::unexpected(backup_database_error(DatabaseError::path(folder.error())));
  const std::filesystem::path target = force_backup_extension(chosen);
  const bool confirmed = target == chosen;
  if (!confirmed && files.link_metadata(target)) return std::unexpected(backup_invalid(kBackupTargetMessage));
  auto written = write_backup_file(*folder, target, app_version, true,
                                   confirmed ? ExistingTarget::Replace : ExistingTarget::Keep, files);
  if (!written) return std::unexpected(written.error());

  auto db = open_database(data);
  if (!db) return std::unexpected(backup_database_error(db.error()));
  AuditLogEntry entry;
  entry.event_type = "backup.create";
  entry.entity_type = "backup";
  entry.action = "backup";
  entry.summary = "バックアップを作成しました。ファイル名: " + written->file_name;
  entry.after_data = snapshot_text(nlohmann::json{{"ファイル名", written->file_name}});
  entry.app_version = std::string(app_version);
  if (auto logged = insert_audit_log(*db, actor, entry); !logged) {
    return std::unexpected(backup_database_error(logged.error()));
  }
  return written;
}

}  // namespace tv
