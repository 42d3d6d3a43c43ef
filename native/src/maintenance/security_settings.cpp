// Reading and writing the security settings (see security_settings.h).
#include "maintenance/security_settings.h"

#include <algorithm>
#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "store/audit_log.h"
#include "store/database.h"
#include "base/decimal.h"

namespace tv {
namespace {

constexpr std::string_view kSelectSetting = "SELECT value FROM security_settings WHERE key = ?1";

constexpr std::string_view kUpsertSetting =
    "INSERT INTO security_settings (key, value, updated_at) "
    "VALUES (?1, ?2, strftime('%Y-%m-%d %H:%M:%f', 'now')) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at";

constexpr std::array<std::int64_t, 6> kAutoLockChoices{0, 5, 10, 15, 30, 60};

// Runs the prepared setting query for `key`; the statement is reset afterwards so the
// same one can serve the next key.
std::expected<std::optional<std::string>, DatabaseError> read_with(Statement& select,
                                                                   std::string_view key) {
  select.reset();
  if (auto bound = select.bind_text(1, key); !bound) return std::unexpected(bound.error());
  auto row = select.step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<std::string>{};
  auto value = select.column_text(0);
  if (!value) return std::unexpected(value.error());
  return std::optional<std::string>(std::move(*value));
}

// A whole text of an optional sign and one or more ASCII digits, within the signed
// 64-bit range; nullopt for anything else.
std::optional<std::int64_t> parse_minutes(std::string_view text) {
  return parse_decimal_int64(text, DecimalSign::PlusOrMinus);
}

}  // namespace

std::expected<std::optional<std::string>, DatabaseError> read_security_setting(Connection& db,
                                                                                std::string_view key) {
  auto select = db.prepare(kSelectSetting);
  if (!select) return std::unexpected(select.error());
  return read_with(*select, key);
}

std::expected<void, DatabaseError> upsert_security_setting(Connection& db, std::string_view key,
                                                           std::string_view value) {
  auto upsert = prepare_bound(db, kUpsertSetting, key, value);
  if (!upsert) return std::unexpected(upsert.error());
  return upsert->run();
}

std::expected<SecurityState, SecurityError> read_security_state(Connection& db) {
  auto select = db.prepare(kSelectSetting);
  if (!select) return std::unexpected(SecurityError::db(select.error()));

  auto hash = read_with(*select, kPasswordHashKey);
  if (!hash) return std::unexpected(SecurityError::db(hash.error()));
  auto minutes = read_with(*select, kAutoLockMinutesKey);
  if (!minutes) return std::unexpected(SecurityError::db(minutes.error()));
  auto updated_at = read_with(*select, kPasswordUpdatedAtKey);
  if (!updated_at) return std::unexpected(SecurityError::db(updated_at.error()));

  SecurityState state{
      .password_configured = hash->has_value(),
      .auto_lock_minutes = kDefaultAutoLockMinutes,
      .password_updated_at = updated_at->value_or(std::string()),
  };
  if (minutes->has_value()) {
    state.auto_lock_minutes = parse_minutes(**minutes).value_or(kDefaultAutoLockMinutes);
  }
  return state;
}

std::expected<SecurityState, SecurityError> update_auto_lock_minutes(const DataFolderSource& data,
                                                                     std::int64_t minutes,
                                                                     const CurrentOperator& actor,
                                                                     std::string_view version) {
  // The store is opened before the value is checked, so an unusable store answers with
  // its failure whatever the value.
  auto db = open_database(data);
  if (!db) return std::unexpected(SecurityError::db(db.error()));
  if (std::find(kAutoLockChoices.begin(), kAutoLockChoices.end(), minutes) == kAutoLockChoices.end()) {
    return std::unexpected(SecurityError::invalid("自動ロック時間を選択してください。"));
  }

  auto transaction = Transaction::begin(*db, Transaction::Mode::Immediate);
  if (!transaction) return std::unexpected(SecurityError::db(transaction.error()));

  auto before = read_security_state(*db);
  if (!before) return std::unexpected(before.error());
  if (auto written = upsert_security_setting(*db, kAutoLockMinutesKey, std::to_string(minutes)); !written) {
    return std::unexpected(SecurityError::db(written.error()));
  }
  auto after = read_security_state(*db);
  if (!after) return std::unexpected(after.error());

  if (before->auto_lock_minutes != after->auto_lock_minutes) {
    AuditLogEntry entry{
        .event_type = "security.auto_lock_update",
        .entity_type = "setting",
        .entity_id = std::nullopt,
        .action = "setting_update",
        .summary = "自動ロック時間を変更しました。",
        .before_data = snapshot_text(nlohmann::json{{"自動ロック", before->auto_lock_minutes}}),
        .after_data = snapshot_text(nlohmann::json{{"自動ロック", after->auto_lock_minutes}}),
        .reason = std::nullopt,
        .app_version = std::string(version),
        .record_date = std::nullopt,
        .user_id = std::nullopt,
        .user_display_name_snapshot = std::nullopt,
    };
    if (auto logged = insert_audit_log(*db, actor, entry); !logged) {
      return std::unexpected(SecurityError::db(logged.error()));
    }
  }

  if (auto committed = transaction->commit(); !committed) {
    return std::unexpected(SecurityError::db(committed.error()));
  }
  return after;
}

}  // namespace tv
