// Making a backup that the user asked for: the file name the save dialog proposes, and
// the backup written to the chosen path followed by its audit entry `backup.create`.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/data_folder_source.h"
#include "base/reply_records.h"
#include "maintenance/backup_writer.h"
#include "maintenance/file_operations.h"
#include "store/database_error.h"
#include "maintenance/backup_errors.h"
#include "store/sqlite.h"

namespace tv {

// The name proposed when the local time cannot be read.
inline constexpr std::string_view kDefaultBackupFileNameFallback = "トルバネル_backup.tvb";

// Opens a short connection to the live file of `folder` (without the initialisation) and
// answers the default name, or the fallback name when the time cannot be read. Fails only
// when the connection cannot be opened.
std::expected<std::string, DatabaseError> read_default_backup_file_name(const std::filesystem::path& folder);

// Writes the backup to `chosen` (extension made "tvb") with its time stored as
// `last_backup_at` once the file is in place (write_backup_file), then opens the store
// and writes the audit entry `backup.create` under `actor`, each of the two writes on its
// own: there is no change of the store for them to commit with.
// A file the user chose is replaced; but where the extension had to be added or changed,
// the resulting name is one the user never confirmed, so anything already there is kept
// and the write refused, Invalid "バックアップの保存先を確認してください。", before any
// copy is made (or Io, should such a file appear while the copy is made). A failure of
// either write after the file is in place is Database, answered as any failed creation,
// although the file stays (and, where only the entry failed, the new `last_backup_at`).
std::expected<WrittenBackup, BackupError> create_backup_with_audit(const DataFolderSource& data,
                                                                   const std::filesystem::path& chosen,
                                                                   std::string_view app_version,
                                                                   const CurrentOperator& actor,
                                                                   FileOperations& files = system_file_operations());

}  // namespace tv
