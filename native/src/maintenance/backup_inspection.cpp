// The inspection of backup files (see backup_inspection.h).
#include "maintenance/backup_inspection.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <string>

#include "base/app_identifier.h"
#include "base/data_folder_source.h"
#include "base/utf8.h"
#include "maintenance/backup_connection.h"
#include "maintenance/backup_errors.h"
#include "maintenance/backup_format.h"
#include "maintenance/backup_schema_check.h"
#include "maintenance/candidate_check.h"
#include "maintenance/held_folder.h"
#include "maintenance/schema_pages.h"
#include "store/sqlite.h"
#include "store/database.h"
#include "store/schema.h"
#include "store/try.h"

namespace tv {
namespace {

constexpr std::string_view kSampleSetCode = "initial_v1";

constexpr std::array<std::string_view, 8> kRequiredTables{
    "users",        "support_records",   "staff_members",     "choice_options",
    "app_settings", "sample_data_runs", "schema_migrations", "backup_metadata",
};

// True when a row of SQLite's integrity check reports a page that could not be read for
// a reason outside the file's content ("unable to get the page. error code=N", N an I/O
// error or a lack of memory): the check found no fault, it could not look.
bool reports_unread_page(std::string_view row) {
  constexpr std::string_view kUnread = "unable to get the page. error code=";
  const std::size_t at = row.find(kUnread);
  if (at == std::string_view::npos) return false;
  int code = 0;
  for (std::size_t i = at + kUnread.size(); i < row.size() && row[i] >= '0' && row[i] <= '9' && code < 1 << 20; ++i) {
    code = code * 10 + (row[i] - '0');
  }
  return (code & 0xff) == SQLITE_IOERR || (code & 0xff) == SQLITE_NOMEM;
}

}  // namespace

std::expected<void, BackupError> require_integrity(Connection& file) {
  TV_ASSIGN_OR_RETURN(const std::string first, query_text(file, "PRAGMA integrity_check"));
  if (std::string_view(first) != "ok") {
    if (!reports_unread_page(first)) return not_a_backup();
    DatabaseError unread = DatabaseError::sqlite("the integrity check could not read a page");
    unread.outside_the_content = true;
    return std::unexpected(std::move(unread));
  }
  return {};
}

std::expected<void, BackupError> require_backup_tables(Connection& file) {
  TV_ASSIGN_OR_RETURN(auto statement, file.prepare("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1"));
  for (std::string_view table : kRequiredTables) {
    statement.reset();
    TV_RETURN_IF_ERROR(statement.bind_text(1, table));
    TV_RETURN_IF_ERROR(statement.step_row());
    TV_ASSIGN_OR_RETURN(const std::int64_t count, statement.column_int64(0));
    if (count != 1) return not_a_backup();
  }
  return {};
}

namespace {

// The metadata value of `key`: none is not-a-backup; a value that is not valid UTF-8
// text, or a failing query, is Database.
std::expected<std::string, BackupError> read_backup_metadata_value(Connection& file, std::string_view key) {
  TV_ASSIGN_OR_RETURN(auto value, query_optional_text(file, "SELECT value FROM backup_metadata WHERE key = ?1", key));
  if (!value) return not_a_backup();
  if (!is_well_formed_utf8(*value)) return std::unexpected(DatabaseError::sqlite("metadata value is not UTF-8"));
  return std::move(*value);
}

// True when `sample_data_runs` holds a row for the sample set "initial_v1".
std::expected<bool, BackupError> contains_sample_set(Connection& file) {
  TV_ASSIGN_OR_RETURN(const std::int64_t count,
                      query_int64(file, "SELECT COUNT(*) FROM sample_data_runs WHERE sample_set_code = ?1",
                                  kSampleSetCode));
  return count > 0;
}

// Not-a-backup for an empty file, too-large above the limit.
std::expected<void, BackupError> require_backup_size(std::uintmax_t size) {
  if (size == 0) return not_a_backup();
  if (size > kBackupMaxFileSize) return std::unexpected(backup_invalid(kBackupTooLargeMessage));
  return {};
}

std::expected<std::uintmax_t, BackupError> size_of(int descriptor) {
  struct stat checked {};
  if (::fstat(descriptor, &checked) != 0) {
    return std::unexpected(backup_io_error(std::error_code(errno, std::generic_category())));
  }
  return static_cast<std::uintmax_t>(checked.st_size);
}

// The checks made on the bytes of a file that begins as an SQLite file, before SQLite
// opens it: SQLite reads a statistics table on every open, and takes a file of a write
// version it does not know as read-only.
std::expected<void, BackupError> require_program_bytes(int descriptor) {
  TV_RETURN_IF_ERROR(require_program_header(descriptor));
  return require_no_statistics_tables(descriptor);
}

// `error` as a failure met on the inspection's own copy: a file step, or SQLite failing
// for a reason outside the content, is no fault of the chosen file (see own_copy); a
// content SQLite cannot read is the file's, copied with it.
BackupError of_own_copy(BackupError error) {
  if (error.kind == BackupError::Kind::Io ||
      (error.kind == BackupError::Kind::Database && error.database.outside_the_content)) {
    error.own_copy = true;
  }
  return error;
}

// A file without a name for the inspection's copy: in the data folder, beside the live
// file and as private as it; where that file system has no such files, in the system's
// folder for temporary files.
std::expected<OpenFile, BackupError> make_private_copy_file(const DataFolderSource& data, FileOperations& files) {
  TV_ASSIGN_OR_RETURN(const HeldFolder folder, backup_io(hold_data_folder(data)));
  auto unnamed = files.create_unnamed_file(folder.itself());
  if (unnamed) return std::move(*unnamed);
  if (unnamed.error() != std::errc::operation_not_supported && unnamed.error() != std::errc::is_a_directory) {
    return std::unexpected(backup_io_error(unnamed.error()));
  }
  return backup_io(files.create_private_file());
}

// The copy `copy` read, then migrated and checked as the restore's candidate is, in a
// transaction rolled back: the copy only has to show that it can become the live file.
std::expected<BackupInfo, BackupError> read_and_try_copy(int copy) {
  TV_ASSIGN_OR_RETURN(BackupInfo info, read_backup_copy(copy));
  // Through the descriptor, SQLite writes this very file, and the journal it makes of it
  // has no name (store/descriptor_path_vfs.h).
  TV_ASSIGN_OR_RETURN(auto db, open_guarded_file(descriptor_path(copy),
                                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE));
  TV_RETURN_IF_ERROR(prepare_candidate_connection(db));
  TV_ASSIGN_OR_RETURN(auto transaction, Transaction::begin(db, Transaction::Mode::Immediate));
  TV_RETURN_IF_ERROR(migrate_and_check_candidate(db));
  return info;
}

}  // namespace

std::expected<OpenFile, BackupError> open_backup_file(const FileAt& path, FileOperations& files) {
  TV_ASSIGN_OR_RETURN(const FileMetadata metadata, backup_io(files.link_metadata(path)));
  // Anything but a regular file is refused before it is opened (a device is not even
  // opened, a pipe would block the open for good).
  if (metadata.type != FileMetadata::Type::Regular) return not_a_backup();
  TV_RETURN_IF_ERROR(require_backup_size(metadata.size));
  // Opened once, without blocking, and checked on that descriptor: a pipe or a link put
  // at the name since is refused at once, and what is read is the very file checked.
  auto opened = files.open_to_read(path);
  if (!opened && (opened.error() == not_a_regular_file() || opened.error() == std::errc::too_many_symbolic_link_levels)) {
    return not_a_backup();
  }
  if (!opened) return std::unexpected(backup_io_error(opened.error()));
  TV_ASSIGN_OR_RETURN(const std::uintmax_t size, size_of(opened->descriptor()));
  TV_RETURN_IF_ERROR(require_backup_size(size));
  return std::move(*opened);
}

std::expected<BackupInfo, BackupError> read_backup_copy(int copy) {
  TV_ASSIGN_OR_RETURN(const std::uintmax_t size, size_of(copy));
  TV_RETURN_IF_ERROR(require_backup_size(size));
  // A file that is no SQLite database at all is left to SQLite's open, which refuses it
  // as a failure of the database.
  TV_ASSIGN_OR_RETURN(const bool sqlite_file, begins_as_sqlite_file(copy));
  if (sqlite_file) {
    TV_RETURN_IF_ERROR(require_program_bytes(copy));
  }
  TV_ASSIGN_OR_RETURN(auto file, open_file_read_only(descriptor_path(copy)));
  TV_RETURN_IF_ERROR(require_integrity(file));
  TV_RETURN_IF_ERROR(require_backup_tables(file));
  TV_RETURN_IF_ERROR(require_known_schema_objects(file));
  // The tables are judged before any read-write connection opens the file: only there
  // does SQLite compile the CHECK constraints, and a table of another making must be
  // refused as such, not fail as an error of the database.
  TV_RETURN_IF_ERROR(require_program_definitions(file, DefinitionRule::BeforeMigration));

  TV_ASSIGN_OR_RETURN(const std::string identifier, read_backup_metadata_value(file, kMetaAppIdentifier));
  TV_ASSIGN_OR_RETURN(const std::string format, read_backup_metadata_value(file, kMetaFormatVersion));
  TV_ASSIGN_OR_RETURN(std::string app_version, read_backup_metadata_value(file, kMetaAppVersion));
  TV_ASSIGN_OR_RETURN(std::string created_at, read_backup_metadata_value(file, kMetaCreatedAt));
  TV_ASSIGN_OR_RETURN(const std::string stored_schema_text, read_backup_metadata_value(file, kMetaSchemaVersion));

  const auto stored_schema = parse_schema_version(stored_schema_text);
  if (identifier != kAppIdentifier || format != kBackupFormatVersion || !stored_schema) return not_a_backup();
  if (*stored_schema > kSchemaVersion) return std::unexpected(backup_invalid(kBackupTooNewMessage));
  TV_ASSIGN_OR_RETURN(const std::int64_t file_schema, read_schema_version(file));
  if (file_schema > kSchemaVersion) return std::unexpected(backup_invalid(kBackupTooNewMessage));

  BackupInfo info;
  info.created_at = std::move(created_at);
  info.app_version = std::move(app_version);
  info.schema_version = std::max(*stored_schema, file_schema);
  TV_ASSIGN_OR_RETURN(info.user_count, count_table_rows(file, "users"));
  TV_ASSIGN_OR_RETURN(info.support_record_count, count_table_rows(file, "support_records"));
  TV_ASSIGN_OR_RETURN(info.staff_count, count_table_rows(file, "staff_members"));
  TV_ASSIGN_OR_RETURN(info.contains_sample_data, contains_sample_set(file));
  return info;
}

std::expected<BackupInfo, BackupError> inspect_backup_file(const DataFolderSource& data, const FileAt& path,
                                                           FileOperations& files) {
  TV_ASSIGN_OR_RETURN(OpenFile chosen, open_backup_file(path, files));
  // A file that is plainly no backup is refused before anything is copied; one that is no
  // SQLite database at all as SQLite's open refuses it.
  TV_ASSIGN_OR_RETURN(const bool sqlite_file, begins_as_sqlite_file(chosen.descriptor()));
  if (!sqlite_file) return std::unexpected(DatabaseError::sqlite("file is not a database"));
  TV_RETURN_IF_ERROR(require_program_bytes(chosen.descriptor()));

  auto copy = make_private_copy_file(data, files);
  if (!copy) return std::unexpected(of_own_copy(copy.error()));
  // Reads the chosen file and writes the copy: a failure here may be either's, and is
  // told as the chosen file's (a lack of space aside, which is never the file's).
  TV_RETURN_IF_ERROR(backup_io(files.overwrite_with(*copy, chosen)));
  chosen.close();
  auto info = read_and_try_copy(copy->descriptor());
  if (!info) return std::unexpected(of_own_copy(info.error()));
  info->file_name = backup_file_name(path.name);
  return info;
}

}  // namespace tv
