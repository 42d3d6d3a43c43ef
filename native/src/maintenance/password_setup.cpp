// Password verification, setup and change (see password_setup.h).
#include "maintenance/password_setup.h"

#include <string>

#include <nlohmann/json.hpp>

#include "maintenance/password_hash.h"
#include "maintenance/password_rules.h"
#include "store/audit_log.h"
#include "store/database.h"

namespace tv {
namespace {

std::unexpected<SecurityError> database_failure(DatabaseError e) {
  return std::unexpected(SecurityError::db(std::move(e)));
}

// Writes the new hash, the algorithm and the time of the change (read once, from SQLite's
// local time) on `db`, inside the caller's transaction.
std::expected<void, SecurityError> store_password(Connection& db, std::string_view password) {
  auto hash = hash_password(password);
  if (!hash) return std::unexpected(hash.error());
  if (auto written = upsert_security_setting(db, kPasswordHashKey, *hash); !written) {
    return database_failure(written.error());
  }
  if (auto written = upsert_security_setting(db, kPasswordAlgorithmKey, kPasswordAlgorithm); !written) {
    return database_failure(written.error());
  }
  auto now = get_local_time_text(db);
  if (!now) return database_failure(now.error());
  if (auto written = upsert_security_setting(db, kPasswordUpdatedAtKey, *now); !written) {
    return database_failure(written.error());
  }
  return {};
}

}  // namespace

std::expected<void, SecurityError> verify_password(Connection& db, std::string_view password) {
  auto stored = read_security_setting(db, kPasswordHashKey);
  if (!stored) return database_failure(stored.error());
  if (!stored->has_value()) return std::unexpected(SecurityError::of(SecurityErrorKind::NotConfigured));
  if (!password_matches_hash(password, **stored)) {
    return std::unexpected(SecurityError::of(SecurityErrorKind::WrongPassword));
  }
  return {};
}

std::expected<SecurityState, SecurityError> configure_password(const DataFolderSource& data,
                                                               const PasswordSetupInput& input) {
  auto db = open_database(data);
  if (!db) return database_failure(db.error());
  if (auto valid = validate_new_password(input.password, input.password_confirmation); !valid) {
    return std::unexpected(valid.error());
  }

  {
    auto transaction = Transaction::begin(*db, Transaction::Mode::Immediate);
    if (!transaction) return database_failure(transaction.error());

    // Tested under the write lock, so of two simultaneous setups only one stores.
    auto existing = read_security_setting(*db, kPasswordHashKey);
    if (!existing) return database_failure(existing.error());
    if (existing->has_value()) return std::unexpected(SecurityError::of(SecurityErrorKind::AlreadyConfigured));

    if (auto stored = store_password(*db, input.password); !stored) return std::unexpected(stored.error());
    if (auto written = upsert_security_setting(*db, kAutoLockMinutesKey,
                                               std::to_string(kDefaultAutoLockMinutes));
        !written) {
      return database_failure(written.error());
    }
    if (auto committed = transaction->commit(); !committed) return database_failure(committed.error());
  }
  return read_security_state(*db);
}

std::expected<SecurityState, SecurityError> replace_password(const DataFolderSource& data,
                                                             const PasswordChangeInput& input,
                                                             const CurrentOperator& actor,
                                                             std::string_view version) {
  auto db = open_database(data);
  if (!db) return database_failure(db.error());
  if (auto current = verify_password(*db, input.current_password); !current) {
    return std::unexpected(current.error());
  }
  if (auto valid = validate_new_password(input.new_password, input.new_password_confirmation); !valid) {
    return std::unexpected(valid.error());
  }
  // Only a match refuses; any failure of this second check lets the change go on.
  if (verify_password(*db, input.new_password)) {
    return std::unexpected(SecurityError::invalid("現在と同じパスワードは設定できません。"));
  }

  auto transaction = Transaction::begin(*db, Transaction::Mode::Immediate);
  if (!transaction) return database_failure(transaction.error());

  auto before = read_security_state(*db);
  if (!before) return std::unexpected(before.error());
  if (auto stored = store_password(*db, input.new_password); !stored) return std::unexpected(stored.error());
  auto after = read_security_state(*db);
  if (!after) return std::unexpected(after.error());

  AuditLogEntry entry{
      .event_type = "security.password_change",
      .entity_type = "setting",
      .entity_id = std::nullopt,
      .action = "setting_update",
      .summary = "パスワードを変更しました。",
      .before_data = snapshot_text(nlohmann::json{{"最終変更日時", before->password_updated_at}}),
      .after_data = snapshot_text(nlohmann::json{{"最終変更日時", after->password_updated_at}}),
      .reason = std::nullopt,
      .app_version = std::string(version),
      .record_date = std::nullopt,
      .user_id = std::nullopt,
      .user_display_name_snapshot = std::nullopt,
  };
  if (auto logged = insert_audit_log(*db, actor, entry); !logged) return database_failure(logged.error());
  if (auto committed = transaction->commit(); !committed) return database_failure(committed.error());
  return after;
}

}  // namespace tv
