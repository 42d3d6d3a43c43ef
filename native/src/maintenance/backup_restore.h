// The restore: the live database replaced by the contents of a chosen backup, after a
// safety copy of the current data. The new live file is made complete beside the live
// one before anything happens to the live file: the backup is copied to a private
// candidate, the copy inspected, migrated to the current schema and checked as the
// application will read it (its header, its table definitions, the storage classes of
// its values, its counters, SQLite's full integrity and foreign-key checks; see
// candidate_check.h), its metadata table dropped and the restore's audit entry written
// into it. Then, with
// every connection to the live file closed and new ones held back, the safety copy is
// written and one atomic rename puts the candidate in place of the live file. The live
// file is therefore never absent: whatever fails before that rename leaves it untouched,
// and nothing after it can fail. The candidate is held open from its copy on, and the
// rename takes it only while its name still names that file: another file put at the
// candidate's name fails the restore instead of becoming the live file. All of it
// happens through the data folder's descriptor (see HeldFolder): nothing of it is ever
// made at the folder's old path once the folder has moved.
//
// The candidate (and so the live file after the rename) and the safety copy are 0600 and
// this process's own, whatever the mode and owner of the chosen file: a backup kept on a
// share that shows it to everybody never hands the live file to another account. And a
// restore never leaves the office without its password: restored data that holds no
// password hash takes the office's current one (see keep_office_password).
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/data_folder_source.h"
#include "base/reply_records.h"
#include "maintenance/file_operations.h"
#include "maintenance/held_folder.h"
#include "maintenance/backup_errors.h"

namespace tv {

// What a restore did: the reply, and whether the operator who ran it may stay the
// current operator (the restored data holds that staff id as an active member with the
// same name; otherwise later changes would be recorded under another person's id).
struct RestoreOutcome {
  BackupRestoreResult result;
  bool operator_kept = false;
};

// The name of a new safety copy in `safety_folder`: "トルバネル_before_restore_" +
// `seconds` + ".tvb", or with "_2", "_3", ... before the extension while a file of that
// name exists, so that a safety copy never replaces an earlier one.
std::expected<std::string, BackupError> choose_safety_copy_name(const HeldFolder& safety_folder,
                                                                std::string_view seconds, FileOperations& files);

// Restores the live database of the application's data folder from `source` and writes
// the audit entry `backup.restore` under `actor` (without a staff id when the restored
// data has no such member of that name). Failures: the inspections' own, file steps Io,
// SQLite and the data folder Database; a file that is not, after its migration, a store
// the application can read and write (see candidate_check.h and backup_schema_check.h)
// is not-a-backup. On every failure the live file is untouched.
std::expected<RestoreOutcome, BackupError> restore_from_backup(const DataFolderSource& data,
                                                               const std::filesystem::path& source,
                                                               std::string_view app_version,
                                                               const CurrentOperator& actor,
                                                               FileOperations& files = system_file_operations());

}  // namespace tv
