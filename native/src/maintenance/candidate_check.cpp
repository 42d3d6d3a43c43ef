// The checks of a restore's candidate (see candidate_check.h). The SQL texts are built
// only from the names of the program's own schema (reference_schema.h), never from a
// name read out of the file.
#include "maintenance/candidate_check.h"

#include <cstdint>
#include <string>

#include "base/decimal.h"
#include "maintenance/backup_format.h"
#include "maintenance/backup_inspection.h"
#include "maintenance/backup_schema_check.h"
#include "maintenance/password_hash.h"
#include "maintenance/reference_schema.h"
#include "maintenance/security_settings.h"
#include "store/code_counters.h"
#include "store/schema.h"
#include "store/sqlite_queries.h"
#include "store/users.h"
#include "store/try.h"

namespace tv {
namespace {

// Whether any row of `table` holds, in one of its columns, a value of another class than
// the program reads there.
std::expected<bool, DatabaseError> holds_foreign_values(Connection& file, const ReferenceTable& table) {
  std::string sql = "SELECT EXISTS (SELECT 1 FROM " + quoted_identifier(table.name) + " WHERE ";
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const ReferenceColumn& column = table.columns[i];
    if (i > 0) sql += " OR ";
    sql += "typeof(" + quoted_identifier(column.name) + ") NOT IN ('" +
           (column.read_as == ReadAs::Integer ? "integer" : "text") + "', 'null')";
  }
  sql += ")";
  TV_ASSIGN_OR_RETURN(const std::int64_t found, query_int64(file, sql));
  return found != 0;
}

// The largest id or AUTOINCREMENT counter a restorable file may hold. The page holds ids
// as JavaScript numbers, exact only up to 2^53-1, and every table keeps room for 2^31
// more rows under that bound, so an id the program hands out is never one the page
// cannot name, nor one past which saves fail (SQLite numbers a new row one past the
// larger of its counter and its largest id).
constexpr std::int64_t kLargestId = (std::int64_t{1} << 53) - 1 - (std::int64_t{1} << 31);

// Whether a row of a table with an id has one above kLargestId, or, where the ids are
// numbered with AUTOINCREMENT, one below 1 (which the program never hands out and whose
// rows its forms cannot choose). One seek at each end of the table's rowid order, which
// its id is.
std::expected<bool, DatabaseError> ids_out_of_range(Connection& file, const ReferenceTable& table) {
  const std::string name = quoted_identifier(table.name);
  std::string sql = "SELECT EXISTS (SELECT 1 FROM " + name + " WHERE rowid > ?1)";
  if (table.autoincrement) sql += " OR EXISTS (SELECT 1 FROM " + name + " WHERE rowid < 1)";
  TV_ASSIGN_OR_RETURN(const std::int64_t found, query_int64(file, sql, kLargestId));
  return found != 0;
}

// Whether a user already has a code that the user counter would draw again: "U-" and a
// number at or above `next`, in the form the register writes it (format_user_code). The
// register tries no other number on a taken code, so from such a counter on every new
// user would fail. The staff counter needs no such look: it skips the codes taken.
std::expected<bool, DatabaseError> user_codes_ahead_of(Connection& file, std::int64_t next) {
  TV_ASSIGN_OR_RETURN(auto codes, file.prepare("SELECT user_code FROM users WHERE substr(user_code, 1, 2) = 'U-'"));
  for (;;) {
    TV_ASSIGN_OR_RETURN(const bool has_row, codes.step());
    if (!has_row) return false;
    TV_ASSIGN_OR_RETURN(const std::string_view code, codes.column_text_view(0));
    const auto number = parse_decimal_int64(code.substr(2), DecimalSign::None);
    if (number && *number >= next && format_user_code(*number) == code) return true;
  }
}

}  // namespace

std::expected<void, BackupError> require_ids_with_room(Connection& file) {
  const auto& reference = reference_schema();
  if (!reference) return std::unexpected(reference.error());
  for (const ReferenceTable& table : reference->tables) {
    if (!table.integer_id) continue;
    TV_ASSIGN_OR_RETURN(const bool out_of_range, ids_out_of_range(file, table));
    if (out_of_range) return not_a_backup();
  }
  TV_ASSIGN_OR_RETURN(const std::int64_t bad_sequences,
                      query_int64(file,
                                  "SELECT EXISTS (SELECT 1 FROM sqlite_sequence WHERE typeof(name) <> 'text' "
                                  "OR typeof(seq) <> 'integer' OR seq > ?1)",
                                  kLargestId));
  if (bad_sequences != 0) return not_a_backup();
  return {};
}

std::expected<void, BackupError> require_readable_values(Connection& file) {
  const auto& reference = reference_schema();
  if (!reference) return std::unexpected(reference.error());
  for (const ReferenceTable& table : reference->tables) {
    TV_ASSIGN_OR_RETURN(const bool foreign, holds_foreign_values(file, table));
    if (foreign) return not_a_backup();
  }
  TV_RETURN_IF_ERROR(require_ids_with_room(file));
  for (std::string_view key : kCodeCounterKeys) {
    TV_ASSIGN_OR_RETURN(const auto value, query_optional_text(file, "SELECT value FROM app_settings WHERE key = ?1", key));
    const auto next = value ? parse_code_counter(*value) : std::nullopt;
    if (!next) return not_a_backup();
    if (key != kNextUserNumberKey) continue;
    TV_ASSIGN_OR_RETURN(const bool ahead, user_codes_ahead_of(file, *next));
    if (ahead) return not_a_backup();
  }
  return {};
}

std::expected<void, BackupError> require_usable_password_hash(Connection& file) {
  TV_ASSIGN_OR_RETURN(const auto hash, read_security_setting(file, kPasswordHashKey));
  if (hash && !password_hash_verifiable(*hash)) return not_a_backup();
  return {};
}

std::expected<void, BackupError> require_sound_contents(Connection& file) {
  TV_RETURN_IF_ERROR(require_integrity(file));
  TV_ASSIGN_OR_RETURN(auto dangling, file.prepare("PRAGMA foreign_key_check"));
  TV_ASSIGN_OR_RETURN(const bool any, dangling.step());
  if (any) return not_a_backup();
  return {};
}

std::expected<void, BackupError> prepare_candidate_connection(Connection& file) {
  return file.exec("PRAGMA journal_mode = DELETE; PRAGMA foreign_keys = ON");
}

std::expected<void, BackupError> migrate_and_check_candidate(Connection& file) {
  TV_RETURN_IF_ERROR(apply_migrations_and_seed(file));
  TV_RETURN_IF_ERROR(file.exec("DROP TABLE IF EXISTS backup_metadata"));
  TV_RETURN_IF_ERROR(require_program_definitions(file, DefinitionRule::Current));
  TV_RETURN_IF_ERROR(require_readable_values(file));
  TV_RETURN_IF_ERROR(require_usable_password_hash(file));
  return require_sound_contents(file);
}

}  // namespace tv
