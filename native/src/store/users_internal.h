// Steps of the user register that its tests reach directly: the check of an input and
// the lookup of an active user on the caller's connection. Not for other callers: they
// go through the operations of users.h, which run these inside their own transaction.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "base/argument_records.h"
#include "base/reply_records.h"
#include "store/database_error.h"
#include "store/errors.h"
#include "store/sqlite.h"

namespace tv {

// The input with display name, real name, kana, note and both dates trimmed of
// White_Space and the status exactly as given; or Invalid with the message of the first
// failing check, in a fixed order (display name, its length, real name, kana, note,
// status, start date, end date, the order of the two dates).
std::expected<UserInput, UserError> validate_user_input(const UserInput& input);

// The active user with this id on the caller's connection; none for an unknown or
// archived one. Writes nothing.
std::expected<std::optional<UserProfile>, DatabaseError> find_active_user(Connection& db, std::int64_t id);

}  // namespace tv
