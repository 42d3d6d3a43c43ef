// The user register: the office's service users (利用者). It lists, reads, creates,
// updates and archives users, checks their input, draws user codes from the counter
// `next_user_number`, and writes an audit entry for every change inside the change's own
// transaction. It also offers lookups on a caller's open connection, which the support
// records use to check and name the user a record belongs to.
//
// Users are never deleted: archiving hides a user from the list, from db_get_user and
// from every check for an active user, and is one-way.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/argument_records.h"
#include "base/data_folder_source.h"
#include "base/reply_records.h"
#include "store/database_error.h"
#include "store/errors.h"
#include "store/sqlite.h"

namespace tv {

// A user's id and display name, archived users included.
struct UserDisplayName {
  std::int64_t id = 0;
  std::string display_name;
};

// The active users (archived ones never), ordered by their code as text, so U-10000
// comes after U-1000 and before U-1001. Empty dates come as "".
std::expected<std::vector<UserSummary>, UserError> db_list_users(const DataFolderSource& data);

// The active user with this id; NotFound for an unknown or archived one.
std::expected<UserProfile, UserError> db_get_user(const DataFolderSource& data, std::int64_t id);

// Stores a new active user under the next code of the counter, advances the counter by
// one and writes the entry `user.create`, all in one transaction; returns the row as
// stored. Nothing remains of a failed creation, the counter included.
std::expected<UserProfile, UserError> db_create_user(const DataFolderSource& data, const UserInput& input,
                                                     const CurrentOperator& actor,
                                                     std::string_view version);

// Replaces the editable fields of an active user (the code never changes) and moves its
// updated_at even when nothing changed; writes `user.update` only when the audit
// snapshot changed. Returns the row as stored.
std::expected<UserProfile, UserError> db_update_user(const DataFolderSource& data, std::int64_t id,
                                                     const UserInput& input,
                                                     const CurrentOperator& actor,
                                                     std::string_view version);

// Archives an active user and writes `user.archive` with the trimmed reason, which is
// kept nowhere else. An unknown or already archived user is NotFound.
std::expected<void, UserError> db_archive_user(const DataFolderSource& data, std::int64_t id,
                                               std::string_view reason, const CurrentOperator& actor,
                                               std::string_view version);

// The audit snapshot of a user: compact JSON of seven strings keyed by Japanese labels
// in UTF-8 byte order. The real name is never part of it.
std::string user_audit_snapshot(const UserProfile& profile);

// The number that the counter text allows to draw next (parse_code_counter of
// store/code_counters.h, the rule of both code counters).
std::optional<std::int64_t> parse_next_user_number(std::string_view text);

// The number the counter next_user_number gives the next user code, read inside the
// caller's write transaction: none when its text cannot be drawn from (see
// parse_next_user_number), which the caller answers with kUserCounterInvalidMessage in
// its own family. A missing counter row is a database failure (no row where one must be).
std::expected<std::optional<std::int64_t>, DatabaseError> read_next_user_number(Connection& db);
inline constexpr std::string_view kUserCounterInvalidMessage = "利用者コードの採番設定を確認してください。";

// "U-" and the number, zero-padded to at least four digits: 1 gives U-0001, 10000 U-10000.
std::string format_user_code(std::int64_t number);

// Succeeds when an active user has this id; otherwise the support records' Invalid
// "利用者を選択してください。" (or their Database case for a failed query).
std::expected<void, RecordError> ensure_active_user(Connection& db, std::int64_t id);

// The id and display name of the user with this id, archived or not; none when no row
// has it. Writes nothing.
std::expected<std::optional<UserDisplayName>, DatabaseError> find_user_display_name(Connection& db,
                                                                                   std::int64_t id);

// Whether a user is active, and a user's display name (?1 the id); exported so that the
// benchmark's bare-SQL floor runs exactly what the store runs.
extern const std::string_view kSelectActiveUserSql;
extern const std::string_view kSelectUserDisplayNameSql;

}  // namespace tv
