// The backup file's metadata and small rules (see backup_format.h).
#include "maintenance/backup_format.h"

#include <array>
#include <charconv>
#include <string>

#include "base/app_identifier.h"
#include "base/file_name.h"

namespace tv {

std::expected<void, DatabaseError> write_backup_metadata(Connection& file, std::string_view app_version,
                                                         std::string_view created_at, std::int64_t schema_version) {
  if (auto created = file.exec("CREATE TABLE IF NOT EXISTS backup_metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
      !created) {
    return created;
  }
  const std::string schema_text = std::to_string(schema_version);
  const std::array<std::pair<std::string_view, std::string_view>, 5> rows{{
      {kMetaAppIdentifier, kAppIdentifier},
      {kMetaFormatVersion, kBackupFormatVersion},
      {kMetaAppVersion, app_version},
      {kMetaCreatedAt, created_at},
      {kMetaSchemaVersion, schema_text},
  }};
  for (const auto& [key, value] : rows) {
    auto upsert = prepare_bound(file,
                                "INSERT INTO backup_metadata (key, value)\n"
                                "VALUES (?1, ?2)\n"
                                "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                                key, value);
    if (!upsert) return std::unexpected(upsert.error());
    if (auto done = upsert->run(); !done) return done;
  }
  return {};
}

std::expected<std::int64_t, DatabaseError> read_schema_version(Connection& db) {
  auto statement = db.prepare("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
  if (!statement) return std::unexpected(statement.error());
  if (auto row = statement->step_row(); !row) return std::unexpected(row.error());
  return statement->column_int64(0);
}

std::string backup_file_name(const std::filesystem::path& path) {
  return written_file_name(path, kBackupFallbackFileName);
}

std::optional<std::int64_t> parse_schema_version(std::string_view text) {
  std::string digits;
  std::string_view rest = text;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    if (rest.front() == '-') digits += '-';
    rest.remove_prefix(1);
  }
  if (rest.empty()) return std::nullopt;
  for (const char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  digits.append(rest);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

bool is_well_formed_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    unsigned char low = 0x80, high = 0xBF;  // range of the first continuation byte
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead == 0xE0) {
      length = 3, low = 0xA0;
    } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
      length = 3;
    } else if (lead == 0xED) {
      length = 3, high = 0x9F;
    } else if (lead == 0xF0) {
      length = 4, low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
      length = 4;
    } else if (lead == 0xF4) {
      length = 4, high = 0x8F;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (next < low || next > high) return false;
      low = 0x80, high = 0xBF;
    }
    i += length;
  }
  return true;
}

}  // namespace tv
