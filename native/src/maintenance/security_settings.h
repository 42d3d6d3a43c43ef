// The security settings: the key/value rows of `security_settings` that hold the password
// hash, its algorithm, the time of the last password change and the automatic lock time,
// the state read from them for the lock-state reply, and the change of the automatic
// lock time.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/data_folder_source.h"
#include "base/reply_records.h"
#include "store/audit_log.h"
#include "store/database_error.h"
#include "maintenance/security_errors.h"
#include "store/sqlite.h"

namespace tv {

inline constexpr std::string_view kPasswordHashKey = "password_hash";
inline constexpr std::string_view kPasswordAlgorithmKey = "password_algorithm";
inline constexpr std::string_view kPasswordUpdatedAtKey = "password_updated_at";
inline constexpr std::string_view kAutoLockMinutesKey = "auto_lock_minutes";

// The automatic lock time assumed when none is stored or the stored text is no number,
// and the one a password setup writes.
inline constexpr std::int64_t kDefaultAutoLockMinutes = 15;

// The stored settings as the lock-state reply shows them. The hash never leaves the
// store through this record: only whether one exists.
struct SecurityState {
  bool password_configured;
  std::int64_t auto_lock_minutes;
  std::string password_updated_at;  // empty when never set
  bool db_encryption = false, backup_encryption = false, external_network = false;
};

// The value of `key`, or nullopt when there is no row. Reads inside whatever transaction
// `db` has open.
std::expected<std::optional<std::string>, DatabaseError> read_security_setting(Connection& db,
                                                                                std::string_view key);

// Inserts the row or replaces its value; either way updated_at becomes the UTC time with
// milliseconds.
std::expected<void, DatabaseError> upsert_security_setting(Connection& db, std::string_view key,
                                                           std::string_view value);

// The office's password as stored: the rows of its hash, its algorithm and the time it
// was set, each with the time its row was written; empty where no hash is stored.
struct StoredPasswordRow {
  std::string key, value, updated_at;
};
using StoredPassword = std::vector<StoredPasswordRow>;

// Reads the stored password on `db`, one statement.
std::expected<StoredPassword, DatabaseError> read_stored_password(Connection& db);

// Writes the rows of `password` as they were read, each replacing the row of its key.
std::expected<void, DatabaseError> write_stored_password(Connection& db, const StoredPassword& password);

// Reads the state on `db` (inside its transaction when one is open). A missing or
// unparsable `auto_lock_minutes` reads as 15; any parsable signed 64-bit decimal is taken
// as it is. The first failing read gives SecurityError Database.
std::expected<SecurityState, SecurityError> read_security_state(Connection& db);

// Sets the automatic lock time to `minutes` (one of 0, 5, 10, 15, 30, 60; else Invalid
// "自動ロック時間を選択してください。" and nothing written) in one IMMEDIATE transaction,
// with the audit entry `security.auto_lock_update` by `actor` only when the value read
// before differs from the one read after. Any failure leaves nothing changed. Returns the
// state read after the change.
std::expected<SecurityState, SecurityError> update_auto_lock_minutes(const DataFolderSource& data,
                                                                     std::int64_t minutes,
                                                                     const CurrentOperator& actor,
                                                                     std::string_view version);

// The audit entry of a change to a security setting (entity "setting", action
// "setting_update"): `before` and `after` as its snapshots, no entity, user or reason.
AuditLogEntry setting_update_entry(std::string_view event_type, std::string_view summary,
                                   const nlohmann::json& before, const nlohmann::json& after,
                                   std::string_view version);

}  // namespace tv
