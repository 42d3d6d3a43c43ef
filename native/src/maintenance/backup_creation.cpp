// Making a backup on request (see backup_creation.h).
#include "maintenance/backup_creation.h"

#include <nlohmann/json.hpp>

#include "base/data_folder_source.h"
#include "maintenance/backup_connection.h"
#include "maintenance/backup_errors.h"
#include "maintenance/backup_format.h"
#include "store/sqlite.h"
#include "store/audit_log.h"
#include "store/database.h"
#include "store/try.h"

namespace tv {

namespace {

// "トルバネル_backup_" + the local time as YYYYMMDD_HHMMSS + ".tvb", or the SQLite failure.
std::expected<std::string, DatabaseError> make_default_backup_file_name(Connection& db) {
  TV_ASSIGN_OR_RETURN(const std::string time, query_text(db, "SELECT strftime('%Y%m%d_%H%M%S', 'now', 'localtime')"));
  return "トルバネル_backup_" + time + ".tvb";
}

}  // namespace

std::expected<std::string, DatabaseError> read_default_backup_file_name(const std::filesystem::path& folder) {
  TV_ASSIGN_OR_RETURN(auto db, open_live_file(folder));
  auto name = make_default_backup_file_name(db);
  if (!name) return std::string(kDefaultBackupFileNameFallback);
  return std::move(*name);
}

std::expected<WrittenBackup, BackupError> create_backup_with_audit(const DataFolderSource& data,
                                                                   const std::filesystem::path& chosen,
                                                                   std::string_view app_version,
                                                                   const CurrentOperator& actor,
                                                                   FileOperations& files) {
  TV_RETURN_IF_ERROR(resolve_data_folder(data));
  const std::filesystem::path target = force_backup_extension(chosen);
  const bool confirmed = target == chosen;
  if (!confirmed && files.link_metadata(target)) return std::unexpected(backup_invalid(kBackupTargetMessage));
  TV_ASSIGN_OR_RETURN(WrittenBackup written,
                      write_backup_file(data, target, app_version, true,
                                        confirmed ? ExistingTarget::Replace : ExistingTarget::Keep, files));

  // The entry on its own, after the file is in place and its time stored: there is no
  // change of the store for it to commit with. Should it fail, the file and the time
  // stay, and the reply is the plain failure of the creation (Database).
  TV_ASSIGN_OR_RETURN(auto db, open_database(data));
  AuditLogEntry entry;
  entry.event_type = "backup.create";
  entry.entity_type = "backup";
  entry.action = "backup";
  entry.summary = "バックアップを作成しました。ファイル名: " + written.file_name;
  entry.after_data = snapshot_text(nlohmann::json{{"ファイル名", written.file_name}});
  entry.app_version = std::string(app_version);
  TV_RETURN_IF_ERROR(insert_audit_log(db, actor, entry));
  return written;
}

}  // namespace tv
