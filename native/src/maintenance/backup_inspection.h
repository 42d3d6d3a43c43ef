// The inspection of a backup file: whether a file on disk is a backup of this application
// that this version can restore, and what it holds. It reads the file through one
// read-only connection of its own that sees the main file alone, never a journal or
// "-wal" file beside it, so it describes exactly what the restore copies; it never
// changes the file and creates nothing beside it. The command that lets the user
// pick a backup runs it on the chosen file, and the restore runs it again on that file
// and on its private copy.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "base/reply_records.h"
#include "maintenance/file_operations.h"
#include "maintenance/backup_errors.h"
#include "store/sqlite.h"

namespace tv {

// The whole inspection, in this order, the first failing step deciding the answer: the
// path's own metadata (Io when unreadable); a link, a directory, anything but a regular
// file, or an empty file: not-a-backup; over 1 GiB: too-large; the file opened without
// blocking and checked again on its descriptor (the same answers; Io when it cannot be
// opened), which is all SQLite then reads; the read-only open of that descriptor
// (Database); SQLite's integrity check (Database when it cannot run, not-a-backup when
// the first row is not "ok"); the required tables; the schema's objects (no trigger,
// view or foreign object); the five metadata values (all read, then checked together);
// the stored and the file's schema version (too-new above the current version); a
// stored password hash naming Argon2 costs above the limits: not-a-backup. Then
// the description: the file name, the larger schema version, the three row counts and
// whether the sample set was installed.
std::expected<BackupInfo, BackupError> inspect_backup_file(const FileAt& path,
                                                           FileOperations& files = system_file_operations());

// SQLite's integrity check answers "ok" in its first row (further rows are not read);
// anything else is not-a-backup, a failure to run it Database. On a read-only
// connection SQLite leaves the CHECK constraints out of it, on a read-write one not.
std::expected<void, BackupError> require_integrity(Connection& file);

// Each of the tables users, support_records, staff_members, choice_options,
// app_settings, sample_data_runs, schema_migrations and backup_metadata, in this order,
// exists exactly once as a table (a view or index of that name does not count); the
// first missing one is not-a-backup.
std::expected<void, BackupError> require_backup_tables(Connection& file);

}  // namespace tv
