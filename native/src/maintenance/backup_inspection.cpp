// The inspection of backup files (see backup_inspection.h).
#include "maintenance/backup_inspection.h"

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
#include "maintenance/password_hash.h"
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

// A stored password hash that names Argon2 costs above the limits would make every
// unlock after the restore wait for them (and the hash is refused as never matching),
// so such a file is not a backup this program restores. A file without the table or the
// row, or with a text the hasher could not read at all, is not refused here.
std::expected<void, BackupError> require_acceptable_password_hash(Connection& file) {
  TV_ASSIGN_OR_RETURN(const std::int64_t tables,
                      query_int64(file, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1",
                                  "security_settings"));
  if (tables == 0) return {};

  TV_ASSIGN_OR_RETURN(auto statement,
                      prepare_bound(file, "SELECT value FROM security_settings WHERE key = ?1", "password_hash"));
  TV_ASSIGN_OR_RETURN(const bool has_row, statement.step());
  if (!has_row) return {};
  auto hash = statement.column_text(0);
  if (!hash) return {};  // not text: never read as a hash
  const auto costs = read_argon2_costs(*hash);
  if (costs && !argon2_costs_within_limits(*costs)) return not_a_backup();
  return {};
}

}  // namespace

std::expected<void, BackupError> require_integrity(Connection& file) {
  TV_ASSIGN_OR_RETURN(const std::string first, query_text(file, "PRAGMA integrity_check"));
  if (first != "ok") return not_a_backup();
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

}  // namespace

std::expected<BackupInfo, BackupError> inspect_backup_file(const FileAt& path, FileOperations& files) {
  TV_ASSIGN_OR_RETURN(const FileMetadata metadata, backup_io(files.link_metadata(path)));
  // Anything but a regular file is refused before it is opened (a device is not even
  // opened, a pipe would block SQLite's open for good).
  if (metadata.type != FileMetadata::Type::Regular || metadata.size == 0) return not_a_backup();
  if (metadata.size > kBackupMaxFileSize) return std::unexpected(backup_invalid(kBackupTooLargeMessage));
  // Opened once, without blocking, and checked on that descriptor: a pipe or a link put
  // at the name since is refused at once, and SQLite reads the very file checked,
  // through the descriptor (see store/descriptor_path_vfs.h), never by its name.
  auto opened = files.open_to_read(path);
  if (!opened && (opened.error() == not_a_regular_file() || opened.error() == std::errc::too_many_symbolic_link_levels)) {
    return not_a_backup();
  }
  if (!opened) return std::unexpected(backup_io_error(opened.error()));
  struct stat checked {};
  if (::fstat(opened->descriptor(), &checked) != 0) {
    return std::unexpected(backup_io_error(std::error_code(errno, std::generic_category())));
  }
  if (checked.st_size == 0) return not_a_backup();
  if (static_cast<std::uintmax_t>(checked.st_size) > kBackupMaxFileSize) {
    return std::unexpected(backup_invalid(kBackupTooLargeMessage));
  }
  const std::filesystem::path through = std::string(kDescriptorPathPrefix) + std::to_string(opened->descriptor());
  TV_ASSIGN_OR_RETURN(auto file, open_file_read_only(through));
  TV_RETURN_IF_ERROR(require_integrity(file));
  TV_RETURN_IF_ERROR(require_backup_tables(file));
  TV_RETURN_IF_ERROR(require_known_schema_objects(file));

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
  TV_RETURN_IF_ERROR(require_acceptable_password_hash(file));

  BackupInfo info;
  info.file_name = backup_file_name(path.name);
  info.created_at = std::move(created_at);
  info.app_version = std::move(app_version);
  info.schema_version = std::max(*stored_schema, file_schema);
  TV_ASSIGN_OR_RETURN(info.user_count, count_table_rows(file, "users"));
  TV_ASSIGN_OR_RETURN(info.support_record_count, count_table_rows(file, "support_records"));
  TV_ASSIGN_OR_RETURN(info.staff_count, count_table_rows(file, "staff_members"));
  TV_ASSIGN_OR_RETURN(info.contains_sample_data, contains_sample_set(file));
  return info;
}

}  // namespace tv
