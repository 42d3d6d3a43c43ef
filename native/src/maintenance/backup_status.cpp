// The backup status (see backup_status.h).
#include "maintenance/backup_status.h"

#include "base/data_folder_source.h"
#include "maintenance/backup_errors.h"
#include "store/sqlite.h"
#include "store/database.h"
#include "store/try.h"

namespace tv {

// Gathers the status in one pass, where the first step that fails ends the call with its error, so
// a status is answered whole or not at all.
std::expected<BackupStatus, BackupError> read_backup_status(const DataFolderSource& data) {
  TV_ASSIGN_OR_RETURN(const DataFolderPaths folder, resolve_data_folder(data));
  TV_ASSIGN_OR_RETURN(auto db, open_database(data));
  // The backup writer upserts this row under the same key, so the two must change together.
  TV_ASSIGN_OR_RETURN(auto last_backup_at,
                      query_optional_text(db, "SELECT value FROM app_settings WHERE key = ?1", "last_backup_at"));
  BackupStatus status;
  status.database_folder_label = std::string(kDatabaseFolderLabel);
  status.database_folder_path = folder.named.native();
  if (last_backup_at) status.last_backup_at = std::move(*last_backup_at);
  return status;
}

}  // namespace tv
