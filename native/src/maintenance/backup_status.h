// The backup status the backup view shows: where the data lies and when the last backup
// that the user asked for was made.
#pragma once

#include <expected>

#include "base/data_folder_source.h"
#include "base/reply_records.h"
#include "maintenance/backup_errors.h"

namespace tv {

// Resolves the data folder and opens the store (both Database on failure), and answers
// the folder label, the folder's path (invalid UTF-8 is replaced when the reply is
// written) and `last_backup_at` ("" when no backup was ever made).
std::expected<BackupStatus, BackupError> read_backup_status(const DataFolderSource& data);

}  // namespace tv
