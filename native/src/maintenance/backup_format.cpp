// The backup file's metadata and small rules (see backup_format.h).
#include "maintenance/backup_format.h"

#include <array>
#include <string>

#include "base/app_identifier.h"
#include "base/decimal.h"
#include "base/file_name.h"
#include "base/version.h"
#include "store/sqlite.h"
#include "store/try.h"

namespace tv {

// Stamps a backup file with its metadata rows and supplies the version and file name rules used
// around them. The rows are upserted into a table made only when missing, so stamping a file again
// overwrites the values under the same keys.
std::expected<void, DatabaseError> write_backup_metadata(Connection& file, std::string_view app_version,
                                                         std::string_view created_at, std::int64_t schema_version) {
  TV_RETURN_IF_ERROR(file.exec("CREATE TABLE IF NOT EXISTS backup_metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL)"));
  // The array below holds only views, so this string needs a name that lives until the loop ends;
  // a temporary would leave a dangling view.
  const std::string schema_text = std::to_string(schema_version);
  const std::array<std::pair<std::string_view, std::string_view>, 5> rows{{
      {kMetaAppIdentifier, kAppIdentifier},
      {kMetaFormatVersion, kBackupFormatVersion},
      {kMetaAppVersion, app_version},
      {kMetaCreatedAt, created_at},
      {kMetaSchemaVersion, schema_text},
  }};
  for (const auto& [key, value] : rows) {
    TV_RETURN_IF_ERROR(run_bound(file,
                                 "INSERT INTO backup_metadata (key, value)\n"
                                 "VALUES (?1, ?2)\n"
                                 "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                                 key, value));
  }
  return {};
}

std::expected<std::int64_t, DatabaseError> read_schema_version(Connection& db) {
  // MAX over no rows is NULL, which COALESCE turns into a readable integer.
  return query_int64(db, "SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
}

std::string backup_file_name(const std::filesystem::path& path) {
  return written_file_name(path, kBackupFallbackFileName);
}

std::optional<std::int64_t> parse_schema_version(std::string_view text) {
  // "+12" gives 12, while "1.0" and " 12" give none, which the inspection refuses as not-a-backup.
  return parse_decimal_int64(text, DecimalSign::PlusOrMinus);
}

}  // namespace tv
