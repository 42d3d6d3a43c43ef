// Password verification, setup and change (see password_setup.h).
#include "maintenance/password_setup.h"

#include <string>

#include <nlohmann/json.hpp>

#include "maintenance/password_hash.h"
#include "maintenance/password_rules.h"
#include "store/audit_log.h"
#include "store/audited_write.h"
#include "store/database.h"
#include "store/try.h"

namespace tv {
namespace {

// Writes the new hash, the algorithm and the time of the change (read once, from SQLite's
// local time) on `db`, inside the caller's transaction.
std::expected<void, SecurityError> store_password(Connection& db, std::string_view password) {
  // Hashing comes first, so a failing random source or hasher returns before any setting is
  // written.
  TV_ASSIGN_OR_RETURN(const std::string hash, hash_password(password));
  TV_RETURN_IF_ERROR(upsert_security_setting(db, kPasswordHashKey, hash));
  // Stored beside the hash as a record only: verify_password reads just the hash text, which names
  // its own variant and costs.
  TV_RETURN_IF_ERROR(upsert_security_setting(db, kPasswordAlgorithmKey, kPasswordAlgorithm));
  TV_ASSIGN_OR_RETURN(const std::string now, get_local_time_text(db));
  TV_RETURN_IF_ERROR(upsert_security_setting(db, kPasswordUpdatedAtKey, now));
  return {};
}

}  // namespace

// Tells a missing hash (NotConfigured) from one that does not match (WrongPassword). A stored text
// that cannot be parsed, or whose costs exceed the limits, also ends as WrongPassword, because
// password_matches_hash answers false for both.
std::expected<void, SecurityError> verify_password(Connection& db, std::string_view password) {
  TV_ASSIGN_OR_RETURN(const auto stored, read_security_setting(db, kPasswordHashKey));
  if (!stored.has_value()) return std::unexpected(SecurityError::of(SecurityErrorKind::NotConfigured));
  if (!password_matches_hash(password, *stored)) {
    return std::unexpected(SecurityError::of(SecurityErrorKind::WrongPassword));
  }
  return {};
}

std::expected<SecurityState, SecurityError> configure_password(const DataFolderSource& data,
                                                               const PasswordSetupInput& input) {
  TV_ASSIGN_OR_RETURN(auto db, open_database(data));
  // Checked before the transaction starts, so an unacceptable password is reported as Invalid even
  // when a password is already configured.
  TV_RETURN_IF_ERROR(validate_new_password(input.password, input.password_confirmation));
  // No audit entry: the transaction alone, without an actor.
  TV_RETURN_IF_ERROR(
      audited_transaction(db, nullptr, [&](Connection& c) -> std::expected<Audited<void>, SecurityError> {
        // Tested under the write lock, so of two simultaneous setups only one stores.
        TV_ASSIGN_OR_RETURN(const auto existing, read_security_setting(c, kPasswordHashKey));
        // Any stored value counts as configured, even one that could not be verified. This test
        // must stay ahead of store_password, whose upsert would otherwise replace the existing
        // hash.
        if (existing.has_value()) return std::unexpected(SecurityError::of(SecurityErrorKind::AlreadyConfigured));
        TV_RETURN_IF_ERROR(store_password(c, input.password));
        // Only the first setup writes this default; replace_password leaves the auto-lock setting
        // as it is.
        TV_RETURN_IF_ERROR(upsert_security_setting(c, kAutoLockMinutesKey, std::to_string(kDefaultAutoLockMinutes)));
        return Audited<void>{};
      }));
  return read_security_state(db);
}

std::expected<SecurityState, SecurityError> replace_password(const DataFolderSource& data,
                                                             const PasswordChangeInput& input,
                                                             const CurrentOperator& actor,
                                                             std::string_view version) {
  const auto check = [&](Connection& db) -> std::expected<void, SecurityError> {
    // The current password is tested first, so a wrong one gives WrongPassword whatever is wrong
    // with the new one.
    TV_RETURN_IF_ERROR(verify_password(db, input.current_password));
    // The cheap rules run before the comparison with the stored hash, which costs another full
    // Argon2 computation.
    TV_RETURN_IF_ERROR(validate_new_password(input.new_password, input.new_password_confirmation));
    // Only a match refuses; any failure of this second check lets the change go on.
    if (verify_password(db, input.new_password)) {
      return std::unexpected(SecurityError::invalid("現在と同じパスワードは設定できません。"));
    }
    return {};
  };
  return audited_write(
      data, &actor, check, [&](Connection& db) -> std::expected<Audited<SecurityState>, SecurityError> {
        // Must be read before store_password, which overwrites the time of the last change that
        // the audit entry shows as the old value.
        TV_ASSIGN_OR_RETURN(const SecurityState before, read_security_state(db));
        TV_RETURN_IF_ERROR(store_password(db, input.new_password));
        TV_ASSIGN_OR_RETURN(SecurityState after, read_security_state(db));
        // The entry carries only the two change times, never a password or hash. It is built
        // before `after` is moved into the result, since it still reads from it.
        AuditLogEntry entry = setting_update_entry(
            "security.password_change", "パスワードを変更しました。",
            nlohmann::json{{"最終変更日時", before.password_updated_at}},
            nlohmann::json{{"最終変更日時", after.password_updated_at}}, version);
        return Audited<SecurityState>{std::move(after), std::move(entry)};
      });
}

}  // namespace tv
