// The backup file: a complete SQLite copy of the record store plus the table
// `backup_metadata`, whose five rows say which application wrote it, in which format,
// with which version, when, and at which schema version. This is the one place that
// names the format's constants and reads and writes its metadata; the writer, the
// inspection and the restore build on it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "maintenance/backup_errors.h"
#include "store/database_error.h"
#include "store/sqlite.h"

namespace tv {

inline constexpr std::string_view kBackupExtension = "tvb";
inline constexpr std::string_view kBackupFormatVersion = "1";
// The name shown or recorded for a file whose own name is missing or not valid UTF-8.
inline constexpr std::string_view kBackupFallbackFileName = "backup.tvb";
// The largest file the inspection accepts (1 GiB; exactly this size passes).
inline constexpr std::uintmax_t kBackupMaxFileSize = 1073741824;
// The filter of the save and open dialogs.
inline constexpr std::string_view kBackupFilterName = "トルバネルバックアップ";

// The metadata keys, in the order they are written and read.
inline constexpr std::string_view kMetaAppIdentifier = "app_identifier";
inline constexpr std::string_view kMetaFormatVersion = "backup_format_version";
inline constexpr std::string_view kMetaAppVersion = "app_version";
inline constexpr std::string_view kMetaCreatedAt = "created_at";
inline constexpr std::string_view kMetaSchemaVersion = "schema_version";

// The messages of refused files and targets.
inline constexpr std::string_view kNotABackupMessage = "このファイルはトルバネルの有効なバックアップではありません。";
inline constexpr std::string_view kBackupTooLargeMessage = "バックアップファイルが大きすぎるため復元できません。";
inline constexpr std::string_view kBackupTooNewMessage = "このバックアップは現在のアプリより新しい形式のため復元できません。";
inline constexpr std::string_view kBackupTargetMessage = "バックアップの保存先を確認してください。";

// The refusal of a file that is no backup this program restores (Invalid, not-a-backup).
inline std::unexpected<BackupError> not_a_backup() { return std::unexpected(backup_invalid(kNotABackupMessage)); }

// Creates `backup_metadata` (key TEXT PRIMARY KEY, value TEXT NOT NULL) when missing and
// upserts the five rows on `file`, each in its own statement in autocommit mode; the
// first failure ends it (rows written before stay). Every value is stored as TEXT.
std::expected<void, DatabaseError> write_backup_metadata(Connection& file, std::string_view app_version,
                                                         std::string_view created_at, std::int64_t schema_version);

// "SELECT COALESCE(MAX(version), 0) FROM schema_migrations": 0 for an empty table, the
// SQLite failure for a file without it.
std::expected<std::int64_t, DatabaseError> read_schema_version(Connection& db);

// The name shown for a backup path: its last component when that is a file name in valid
// UTF-8, else "backup.tvb".
std::string backup_file_name(const std::filesystem::path& path);

// A signed 64-bit decimal: at most one leading "+" or "-", then one or more ASCII digits
// and nothing else, within range. None for any other text.
std::optional<std::int64_t> parse_schema_version(std::string_view text);

}  // namespace tv
