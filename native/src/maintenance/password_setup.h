// The stored password: checking a password against it (the unlock and the password
// change), storing the first one (setup) and replacing it (change). Passwords are used
// exactly as typed and never reach a log, a reply or the audit log.
#pragma once

#include <expected>
#include <string_view>

#include "base/argument_records.h"
#include "base/data_folder_source.h"
#include "base/reply_records.h"
#include "maintenance/security_settings.h"
#include "maintenance/security_errors.h"
#include "store/sqlite.h"

namespace tv {

// Checks `password` against the stored `password_hash` on `db`; writes nothing and needs
// no transaction. Database when the setting cannot be read, NotConfigured when there is
// no row, WrongPassword when the stored text is no usable PHC string or the password
// does not match it.
std::expected<void, SecurityError> verify_password(Connection& db, std::string_view password);

// Stores the first password: the rules (Invalid), then in one IMMEDIATE transaction
// AlreadyConfigured when a hash row exists, else the hash, the algorithm "argon2id", the
// local time of the change and an automatic lock time of 15. No audit entry. Returns the
// state read after the commit; should only that read fail, the password stays stored.
std::expected<SecurityState, SecurityError> configure_password(const DataFolderSource& data,
                                                               const PasswordSetupInput& input);

// Replaces the password: the current one must verify (its error is returned as it is),
// the new one must pass the rules and differ from the current one ("現在と同じパスワードは
// 設定できません。"); then in one IMMEDIATE transaction the hash, the algorithm and the
// time are replaced together with the audit entry `security.password_change` by `actor`.
// The automatic lock time stays. Returns the state read inside the transaction.
std::expected<SecurityState, SecurityError> replace_password(const DataFolderSource& data,
                                                             const PasswordChangeInput& input,
                                                             const CurrentOperator& actor,
                                                             std::string_view version);

}  // namespace tv
