// The inspection of a backup file: whether a file on disk is a backup of this application
// that this version can restore, and what it holds. It decides that as the restore does:
// the chosen file, opened once without blocking and never changed, is copied into a file
// of the data folder that has no name (nothing of it outlives the inspection, a crash
// included), and that copy is read and checked as the restore checks its own copy, the
// migration and every check of the migrated file included, whose changes are then
// rolled back. So a file the restore would refuse is refused here, before the person is
// asked to confirm. The restore makes every check again on its own copy, since the file
// may change in between.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "base/data_folder_source.h"
#include "base/reply_records.h"
#include "maintenance/file_operations.h"
#include "maintenance/backup_errors.h"
#include "store/sqlite.h"

namespace tv {

// The first look at a chosen file, by its name: the path's own metadata (Io when
// unreadable); a link, a directory, anything but a regular file, or an empty file:
// not-a-backup; over 1 GiB: too-large; then the file opened without blocking and checked
// again on its descriptor (the same answers; Io when it cannot be opened). Returns that
// descriptor, the only way the file is read from then on.
std::expected<OpenFile, BackupError> open_backup_file(const FileAt& path, FileOperations& files);

// The reading of a copy of a backup before its migration, through `copy`, a descriptor
// open to read it, in this order, the first failing step deciding the answer: its size
// (empty: not-a-backup; over 1 GiB: too-large); the header as the program's files have it
// and no statistics table in its schema, both read from the file's bytes before SQLite
// opens it (schema_pages.h); the read-only open (Database); SQLite's
// integrity check; the required tables; the schema's objects; the table definitions
// before the migrations (backup_schema_check.h); the five metadata values (all read,
// then checked together); the stored and the file's schema version (too-new above the
// current version). Then the description: the larger schema version, the three row
// counts and whether the sample set was installed; the file name is left empty.
std::expected<BackupInfo, BackupError> read_backup_copy(int copy);

// The whole inspection of `path`: open_backup_file; the copy into a file without a name
// in the data folder of `data` (where that folder's file system has no such files, in
// the system's folder for temporary files), Io where it cannot be made or written;
// read_backup_copy of it; then the copy migrated and checked as the restore's candidate
// is (migrate_and_check_candidate in candidate_check.h) in a transaction that is rolled
// back. Every refusal is Invalid with its message; the description carries the file's
// name (backup_file_name). A failure met on the copy itself (making or reading it, or
// SQLite failing at the disk, the open, memory or space, never at the content) is marked
// own_copy: it is no fault of the chosen file.
std::expected<BackupInfo, BackupError> inspect_backup_file(const DataFolderSource& data, const FileAt& path,
                                                           FileOperations& files = system_file_operations());

// SQLite's integrity check answers "ok" in its first row (further rows are not read);
// anything else is not-a-backup, but a failure to run it, or a first row that reports a
// page SQLite could not read (an I/O error, no memory: nothing was judged), is Database,
// outside the content. On a read-only connection SQLite leaves the CHECK constraints out
// of it, on a read-write one not.
std::expected<void, BackupError> require_integrity(Connection& file);

// Each of the tables users, support_records, staff_members, choice_options,
// app_settings, sample_data_runs, schema_migrations and backup_metadata, in this order,
// exists exactly once as a table (a view or index of that name does not count); the
// first missing one is not-a-backup.
std::expected<void, BackupError> require_backup_tables(Connection& file);

}  // namespace tv
