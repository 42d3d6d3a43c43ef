// The step of the application information that its tests reach directly: the
// information built on a connection the caller already holds. Not for other callers:
// they load it through app_info.h, which opens the store first.
#pragma once

#include <expected>
#include <string_view>

#include "base/reply_records.h"
#include "store/database_error.h"
#include "store/sqlite.h"

namespace tv {

// Builds the information for `version` on `db`: the notice counts as acknowledged only
// when the stored version has exactly the bytes of `version`; password protection is
// on when a `password_hash` row exists (an unreadable one counts as none). Fails only
// when the acknowledgement cannot be read.
std::expected<AppInfo, DatabaseError> build_app_info(Connection& db, std::string_view version);

}  // namespace tv
