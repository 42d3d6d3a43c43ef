// The security family's error, SecurityError: the failures of the password rules, the
// password hash, the first password and its change, and the security settings.
#pragma once

#include "store/errors.h"

namespace tv {

// NotConfigured and AlreadyConfigured: no password yet, or one already set; WrongPassword:
// a password that does not match the stored hash (FamilyError of store/errors.h).
enum class SecurityErrorKind { Database, Invalid, NotConfigured, AlreadyConfigured, WrongPassword };
using SecurityError = FamilyError<SecurityErrorKind>;

}  // namespace tv
