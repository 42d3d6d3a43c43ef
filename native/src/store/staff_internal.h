// Steps of the staff register that its tests reach directly: the check of an input and
// the numbering of a code left empty. Not for other callers: they go through the
// operations of staff.h, which run these inside their own transaction.
#pragma once

#include <expected>
#include <string>

#include "base/argument_records.h"
#include "store/errors.h"
#include "store/sqlite.h"

namespace tv {

// The input with its three texts trimmed of White_Space, or Invalid with the message of
// the first failing check (display name, display-name length, code length, code
// characters, memo length, sort order).
std::expected<StaffMemberInput, StaffError> validate_staff_member_input(const StaffMemberInput& input);

// The next free generated code "STAFF-" + a number of at least three digits, starting at
// the counter next_staff_number and skipping codes any row has; the counter is left one
// past the number used. Must run inside the caller's write transaction. Invalid when the
// counter is no number of at least 1, or when no number is left below the largest
// 64-bit value to store as the next counter; a missing counter row is a database failure.
std::expected<std::string, StaffError> allocate_staff_code(Connection& db);

}  // namespace tv
