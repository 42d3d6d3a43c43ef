// The inspection of backup files (see backup_inspection.h).
#include "maintenance/backup_inspection.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/app_identifier.h"
#include "maintenance/backup_connection.h"
#include "maintenance/backup_errors.h"
#include "maintenance/backup_format.h"
#include "maintenance/backup_schema_check.h"
#include "maintenance/password_hash.h"
#include "store/database.h"
#include "store/schema.h"
#include "base/utf8.h"

namespace tv {
namespace {

constexpr std::string_view kSampleSetCode = "initial_v1";

constexpr std::array<std::string_view, 8> kRequiredTables{
    "users",        "support_records",   "staff_members",     "choice_options",
    "app_settings", "sample_data_runs", "schema_migrations", "backup_metadata",
};

std::unexpected<BackupError> not_a_backup() { return std::unexpected(backup_invalid(kNotABackupMessage)); }

std::unexpected<BackupError> database_failure(DatabaseError error) {
  return std::unexpected(backup_database_error(std::move(error)));
}

// The first row's text of PRAGMA integrity_check; further rows are not read.
std::expected<void, BackupError> require_integrity(Connection& file) {
  auto statement = file.prepare("PRAGMA integrity_check");
  if (!statement) return database_failure(statement.error());
  if (auto row = statement->step_row(); !row) return database_failure(row.error());
  auto first = statement->column_text(0);
  if (!first) return database_failure(first.error());
  if (*first != "ok") return not_a_backup();
  return {};
}

std::expected<std::int64_t, BackupError> count_rows(Connection& file, std::string_view table) {
  auto count = count_table_rows(file, table);
  if (!count) return database_failure(count.error());
  return *count;
}

// A stored password hash that names Argon2 costs above the limits would make every
// unlock after the restore wait for them (and the hash is refused as never matching),
// so such a file is not a backup this program restores. A file without the table or the
// row, or with a text the hasher could not read at all, is not refused here.
std::expected<void, BackupError> require_acceptable_password_hash(Connection& file) {
  auto table = prepare_bound(file, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1",
                             "security_settings");
  if (!table) return database_failure(table.error());
  if (auto row = table->step_row(); !row) return database_failure(row.error());
  auto tables = table->column_int64(0);
  if (!tables) return database_failure(tables.error());
  if (*tables == 0) return {};

  auto statement = prepare_bound(file, "SELECT value FROM security_settings WHERE key = ?1", "password_hash");
  if (!statement) return database_failure(statement.error());
  auto row = statement->step();
  if (!row) return database_failure(row.error());
  if (!*row) return {};
  auto hash = statement->column_text(0);
  if (!hash) return {};  // not text: never read as a hash
  const auto costs = read_argon2_costs(*hash);
  if (costs && !argon2_costs_within_limits(*costs)) return not_a_backup();
  return {};
}

}  // namespace

std::expected<void, BackupError> require_backup_tables(Connection& file) {
  auto statement = file.prepare("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1");
  if (!statement) return database_failure(statement.error());
  for (std::string_view table : kRequiredTables) {
    statement->reset();
    if (auto bound = statement->bind_text(1, table); !bound) return database_failure(bound.error());
    if (auto row = statement->step_row(); !row) return database_failure(row.error());
    auto count = statement->column_int64(0);
    if (!count) return database_failure(count.error());
    if (*count != 1) return not_a_backup();
  }
  return {};
}

namespace {

// The metadata value of `key`: none is not-a-backup; a value that is not valid UTF-8
// text, or a failing query, is Database.
std::expected<std::string, BackupError> read_backup_metadata_value(Connection& file, std::string_view key) {
  auto statement = prepare_bound(file, "SELECT value FROM backup_metadata WHERE key = ?1", key);
  if (!statement) return database_failure(statement.error());
  auto row = statement->step();
  if (!row) return database_failure(row.error());
  if (!*row) return not_a_backup();
  auto value = statement->column_text(0);
  if (!value) return database_failure(value.error());
  if (!is_well_formed_utf8(*value)) return database_failure(DatabaseError::sqlite("metadata value is not UTF-8"));
  return std::move(*value);
}

// True when `sample_data_runs` holds a row for the sample set "initial_v1".
std::expected<bool, BackupError> contains_sample_set(Connection& file) {
  auto statement = prepare_bound(file, "SELECT COUNT(*) FROM sample_data_runs WHERE sample_set_code = ?1",
                                 kSampleSetCode);
  if (!statement) return database_failure(statement.error());
  if (auto row = statement->step_row(); !row) return database_failure(row.error());
  auto count = statement->column_int64(0);
  if (!count) return database_failure(count.error());
  return *count > 0;
}

}  // namespace

std::expected<BackupInfo, BackupError> inspect_backup_file(const std::filesystem::path& path,
                                                           FileOperations& files) {
  auto metadata = files.link_metadata(path);
  if (!metadata) return std::unexpected(backup_io_error(metadata.error()));
  // Anything but a regular file is refused before SQLite sees it (a pipe would block
  // the open for good).
  if (metadata->type != FileMetadata::Type::Regular || metadata->size == 0) return not_a_backup();
  if (metadata->size > kBackupMaxFileSize) return std::unexpected(backup_invalid(kBackupTooLargeMessage));

  auto file = open_file_read_only(path);
  if (!file) return database_failure(file.error());
  if (auto ok = require_integrity(*file); !ok) return std::unexpected(ok.error());
  if (auto ok = require_backup_tables(*file); !ok) return std::unexpected(ok.error());
  if (auto ok = require_known_schema_objects(*file); !ok) return std::unexpected(ok.error());

  auto identifier = read_backup_metadata_value(*file, kMetaAppIdentifier);
  if (!identifier) return std::unexpected(identifier.error());
  auto format = read_backup_metadata_value(*file, kMetaFormatVersion);
  if (!format) return std::unexpected(format.error());
  auto app_version = read_backup_metadata_value(*file, kMetaAppVersion);
  if (!app_version) return std::unexpected(app_version.error());
  auto created_at = read_backup_metadata_value(*file, kMetaCreatedAt);
  if (!created_at) return std::unexpected(created_at.error());
  auto stored_schema_text = read_backup_metadata_value(*file, kMetaSchemaVersion);
  if (!stored_schema_text) return std::unexpected(stored_schema_text.error());

  const auto stored_schema = parse_schema_version(*stored_schema_text);
  if (*identifier != kAppIdentifier || *format != kBackupFormatVersion || !stored_schema) return not_a_backup();
  if (*stored_schema > kSchemaVersion) return std::unexpected(backup_invalid(kBackupTooNewMessage));
  auto file_schema = read_schema_version(*file);
  if (!file_schema) return database_failure(file_schema.error());
  if (*file_schema > kSchemaVersion) return std::unexpected(backup_invalid(kBackupTooNewMessage));
  if (auto ok = require_acceptable_password_hash(*file); !ok) return std::unexpected(ok.error());

  BackupInfo info;
  info.file_name = backup_file_name(path);
  info.created_at = std::move(*created_at);
  info.app_version = std::move(*app_version);
  info.schema_version = std::max(*stored_schema, *file_schema);
  auto users = count_rows(*file, "users");
  if (!users) return std::unexpected(users.error());
  auto records = count_rows(*file, "support_records");
  if (!records) return std::unexpected(records.error());
  auto staff = count_rows(*file, "staff_members");
  if (!staff) return std::unexpected(staff.error());
  auto sample = contains_sample_set(*file);
  if (!sample) return std::unexpected(sample.error());
  info.user_count = *users;
  info.support_record_count = *records;
  info.staff_count = *staff;
  info.contains_sample_data = *sample;
  return info;
}

}  // namespace tv
