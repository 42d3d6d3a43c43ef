// Reading and writing the security settings (see security_settings.h).
#include "maintenance/security_settings.h"

#include <algorithm>
#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "base/decimal.h"
#include "store/audit_log.h"
#include "store/audited_write.h"
#include "store/database.h"
#include "store/try.h"

namespace tv {
namespace {

// Stores the security settings as text rows under fixed keys and reads them back as one state. The
// single-row helpers work on a connection the caller supplies, so they take part in whatever
// transaction it holds. The password rows can also be read and written as a group with their own
// timestamps. The change of the lock time builds on the same helpers: it reads the state, writes,
// reads again, and lets the difference between the two reads decide whether an audit entry is
// made.
constexpr std::string_view kSelectSetting = "SELECT value FROM security_settings WHERE key = ?1";

// In the conflict branch, excluded is the row the INSERT proposed, so a new row and a replaced one
// get the same value and time.
constexpr std::string_view kUpsertSetting =
    "INSERT INTO security_settings (key, value, updated_at) "
    "VALUES (?1, ?2, strftime('%Y-%m-%d %H:%M:%f', 'now')) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at";

// These limit only what can be chosen; a stored 7 is still read as 7.
constexpr std::array<std::int64_t, 6> kAutoLockChoices{0, 5, 10, 15, 30, 60};

// Runs the prepared setting query for `key`; the statement is reset afterwards so the
// same one can serve the next key.
std::expected<std::optional<std::string>, DatabaseError> read_with(Statement& select,
                                                                   std::string_view key) {
  // The reset must come before the bind: SQLite refuses to bind a statement that has been stepped
  // and not reset, which is how the previous key leaves it.
  select.reset();
  TV_RETURN_IF_ERROR(select.bind_text(1, key));
  TV_ASSIGN_OR_RETURN(const bool has_row, select.step());
  // No row gives an empty optional inside a successful result, which keeps it apart from a row
  // holding empty text.
  if (!has_row) return std::optional<std::string>{};
  TV_ASSIGN_OR_RETURN(std::string value, select.column_text(0));
  return std::optional<std::string>(std::move(value));
}

// A whole text of an optional sign and one or more ASCII digits, within the signed
// 64-bit range; nullopt for anything else.
std::optional<std::int64_t> parse_minutes(std::string_view text) {
  return parse_decimal_int64(text, DecimalSign::PlusOrMinus);
}

}  // namespace

std::expected<std::optional<std::string>, DatabaseError> read_security_setting(Connection& db,
                                                                                std::string_view key) {
  TV_ASSIGN_OR_RETURN(auto select, db.prepare(kSelectSetting));
  return read_with(select, key);
}

std::expected<void, DatabaseError> upsert_security_setting(Connection& db, std::string_view key,
                                                           std::string_view value) {
  return run_bound(db, kUpsertSetting, key, value);
}

std::expected<StoredPassword, DatabaseError> read_stored_password(Connection& db) {
  // ?1 is the hash key and serves twice: as one of the three keys wanted and in the EXISTS test.
  // With an algorithm row but no hash row, the result is therefore empty, not partial.
  TV_ASSIGN_OR_RETURN(auto statement,
                      prepare_bound(db,
                                    "SELECT key, value, updated_at FROM security_settings WHERE key IN (?1, ?2, ?3) "
                                    "AND EXISTS (SELECT 1 FROM security_settings WHERE key = ?1) ORDER BY key",
                                    kPasswordHashKey, kPasswordAlgorithmKey, kPasswordUpdatedAtKey));
  return collect_rows(statement, [](const Statement& row) -> std::expected<StoredPasswordRow, DatabaseError> {
    StoredPasswordRow read;
    TV_RETURN_IF_ERROR(read_text_columns(row, 0, {&read.key, &read.value, &read.updated_at}));
    return read;
  });
}

std::expected<void, DatabaseError> write_stored_password(Connection& db, const StoredPassword& password) {
  // The stored time is written back as it was read, unlike upsert_security_setting, which stamps
  // the current time. The loop stops at the first failure, and the rows before it are undone only
  // if the caller's transaction rolls back.
  for (const StoredPasswordRow& row : password) {
    TV_RETURN_IF_ERROR(run_bound(db,
                                 "INSERT INTO security_settings (key, value, updated_at) VALUES (?1, ?2, ?3) "
                                 "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
                                 row.key, row.value, row.updated_at));
  }
  return {};
}

std::expected<SecurityState, SecurityError> read_security_state(Connection& db) {
  TV_ASSIGN_OR_RETURN(auto select, db.prepare(kSelectSetting));
  TV_ASSIGN_OR_RETURN(const auto hash, read_with(select, kPasswordHashKey));
  TV_ASSIGN_OR_RETURN(const auto minutes, read_with(select, kAutoLockMinutesKey));
  TV_ASSIGN_OR_RETURN(const auto updated_at, read_with(select, kPasswordUpdatedAtKey));

  SecurityState state{
      .password_configured = hash.has_value(),
      .auto_lock_minutes = kDefaultAutoLockMinutes,
      .password_updated_at = updated_at.value_or(std::string()),
  };
  if (minutes.has_value()) {
    state.auto_lock_minutes = parse_minutes(*minutes).value_or(kDefaultAutoLockMinutes);
  }
  return state;
}

std::expected<SecurityState, SecurityError> update_auto_lock_minutes(const DataFolderSource& data,
                                                                     std::int64_t minutes,
                                                                     const CurrentOperator& actor,
                                                                     std::string_view version) {
  // The store is opened before the value is checked (audited_write's order), so an
  // unusable store answers with its failure whatever the value.
  const auto check_choice = [&](Connection&) -> std::expected<void, SecurityError> {
    // The match is exact, with no rounding to the nearest choice: 7 is refused, while 0 is a valid
    // choice.
    if (std::find(kAutoLockChoices.begin(), kAutoLockChoices.end(), minutes) == kAutoLockChoices.end()) {
      return std::unexpected(SecurityError::invalid("自動ロック時間を選択してください。"));
    }
    return {};
  };
  return audited_write(
      data, &actor, check_choice, [&](Connection& db) -> std::expected<Audited<SecurityState>, SecurityError> {
        TV_ASSIGN_OR_RETURN(const SecurityState before, read_security_state(db));
        TV_RETURN_IF_ERROR(upsert_security_setting(db, kAutoLockMinutesKey, std::to_string(minutes)));
        TV_ASSIGN_OR_RETURN(SecurityState after, read_security_state(db));
        // The numbers as read are compared, not the stored texts. With "ten" stored and 15 chosen,
        // both reads give 15: the row is rewritten but no entry is returned.
        if (before.auto_lock_minutes == after.auto_lock_minutes) return Audited<SecurityState>{std::move(after), std::nullopt};

        AuditLogEntry entry = setting_update_entry(
            "security.auto_lock_update", "自動ロック時間を変更しました。",
            nlohmann::json{{"自動ロック", before.auto_lock_minutes}},
            nlohmann::json{{"自動ロック", after.auto_lock_minutes}}, version);
        return Audited<SecurityState>{std::move(after), std::move(entry)};
      });
}

AuditLogEntry setting_update_entry(std::string_view event_type, std::string_view summary,
                                   const nlohmann::json& before, const nlohmann::json& after,
                                   std::string_view version) {
  // The operator is not set here; update_auto_lock_minutes hands it to audited_write separately.
  AuditLogEntry entry;
  entry.event_type = std::string(event_type);
  entry.entity_type = "setting";
  entry.action = "setting_update";
  entry.summary = std::string(summary);
  entry.before_data = snapshot_text(before);
  entry.after_data = snapshot_text(after);
  entry.app_version = std::string(version);
  return entry;
}

}  // namespace tv
