// The rules a new password must pass before it is hashed and stored. A password is
// taken exactly as typed: it is never trimmed, case-folded or normalised, and its length
// is counted in Unicode scalar values.
#pragma once

#include <expected>
#include <string_view>

#include "maintenance/security_errors.h"

namespace tv {

// Succeeds when `password` may become the new password; otherwise SecurityError Invalid
// with the message of the first rule it breaks, checked in this order: the confirmation
// differs, empty or only white space, under 8 characters, over 128 characters, a
// well-known weak password in any letter case, one character repeated. Pure.
std::expected<void, SecurityError> validate_new_password(std::string_view password,
                                                         std::string_view confirmation);

}  // namespace tv
