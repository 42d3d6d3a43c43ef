// The register of staff members (職員): listing, reading, creating, updating and archiving
// them, the check of their input, unique display names and codes, and the numbering of
// codes left empty. It also serves the rest of the program with the first staff member of
// a fresh installation, the check that turns a chosen staff id into the current
// operator, and the name of an active member for a support record.
//
// Changes come in two forms. The audited form takes the current operator as the actor
// and writes its audit entry in the same BEGIN IMMEDIATE transaction as the change; the
// unaudited form, used when no operator is chosen, writes no entry. Staff members are
// never deleted: they are archived, and an update can bring them back.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/database_error.h"
#include "store/errors.h"
#include "store/sqlite.h"
#include "commands/arguments.h"
#include "commands/auth_state.h"
#include "commands/records.h"

namespace tv {

class Application;

// ---- Operations called by the commands. Each opens its own connection with
// open_database (before looking at its arguments, except where said) and closes it
// before it returns. ----

// Every member: active ones first, archived ones after, each group by sort order, then
// display name (byte order), then id.
std::expected<std::vector<StaffMember>, StaffError> db_list_staff_members(const Application& app);

// The active members as choices, by sort order, display name, id.
std::expected<std::vector<StaffOption>, RecordError> db_list_staff_options(const Application& app);

// The member with `id`, archived or not; NotFound when there is none.
std::expected<StaffMember, StaffError> db_get_staff_member(const Application& app, std::int64_t id);

// Creates a member from the checked input, numbering the code when it is left empty, and
// writes "staff.create" with `actor`; all in one transaction. Returns the stored row.
std::expected<StaffMember, StaffError> db_create_staff_member(const Application& app,
                                                              const StaffMemberInput& input,
                                                              const CurrentOperator& actor,
                                                              std::string_view version);

// The same creation, in one transaction too, without an audit entry.
std::expected<StaffMember, StaffError> db_create_staff_member_unaudited(const Application& app,
                                                                        const StaffMemberInput& input);

// Rewrites the member `id` (archived or not; an empty code keeps the stored one) and,
// when its snapshot changed, writes "staff.update" with `actor`; all in one transaction.
// Archiving through an update needs no reason. Returns the stored row.
std::expected<StaffMember, StaffError> db_update_staff_member(const Application& app, std::int64_t id,
                                                              const StaffMemberInput& input,
                                                              const CurrentOperator& actor,
                                                              std::string_view version);

// The same update without an audit entry and without a transaction: each statement
// commits on its own, so a failure after the UPDATE leaves the change in place.
std::expected<StaffMember, StaffError> db_update_staff_member_unaudited(const Application& app,
                                                                        std::int64_t id,
                                                                        const StaffMemberInput& input);

// Archives the active member `id` and writes "staff.archive" with the trimmed reason
// (kept nowhere else) and `actor`, in one transaction. NotFound for an unknown id or a
// member already archived.
std::expected<void, StaffError> db_archive_staff_member(const Application& app, std::int64_t id,
                                                        std::string_view reason,
                                                        const CurrentOperator& actor,
                                                        std::string_view version);

// Archives without an audit entry, in one statement. The reason is checked before the
// database is opened and then discarded.
std::expected<void, StaffError> db_archive_staff_member_unaudited(const Application& app,
                                                                  std::int64_t id,
                                                                  std::string_view reason);

// Creates the first active member, only while no active member exists (refused before
// the input is looked at). The member is always active; no audit entry is written.
std::expected<StaffMember, StaffError> db_create_initial_staff_member(const Application& app,
                                                                      const StaffMemberInput& input);

// The current operator for `staff_id`: NotFound for an unknown id, Invalid for an
// archived member; otherwise its id and current display name. Writes nothing.
std::expected<CurrentOperator, StaffError> db_resolve_operator(const Application& app,
                                                              std::int64_t staff_id);

// ---- Helpers on an open connection, shared with the support records and the tests. ----

// The input with its three texts trimmed of White_Space, or Invalid with the message of
// the first failing check (display name, display-name length, code length, code
// characters, memo length, sort order).
std::expected<StaffMemberInput, StaffError> validate_staff_member_input(const StaffMemberInput& input);

// Invalid when any row other than `exclude_id` (archived ones included) has exactly this
// display name; every row counts when there is no id to exclude.
std::expected<void, StaffError> ensure_unique_staff_display_name(Connection& db,
                                                                 std::string_view display_name,
                                                                 std::optional<std::int64_t> exclude_id);

// The same for the staff code.
std::expected<void, StaffError> ensure_unique_staff_code(Connection& db, std::string_view staff_code,
                                                         std::optional<std::int64_t> exclude_id);

// The next free generated code "STAFF-" + a number of at least three digits, starting at
// the counter next_staff_number and skipping codes any row has; the counter is left one
// past the number used. Must run inside the caller's write transaction. Invalid when the
// counter is no number of at least 1, or when no number is left below the largest
// 64-bit value to store as the next counter; a missing counter row is a database failure.
std::expected<std::string, StaffError> allocate_staff_code(Connection& db);

// The member with `id` whatever its state, or none.
std::expected<std::optional<StaffMember>, DatabaseError> find_staff_member(Connection& db,
                                                                           std::int64_t id);

// A member from the current row of a statement whose columns are id, staff_code,
// display_name, sort_order, COALESCE(memo, ''), is_archived, created_at, updated_at.
std::expected<StaffMember, DatabaseError> read_staff_member_row(const Statement& row);

// The audit snapshot of a member: compact JSON with メモ, 状態 (有効/無効), 職員コード,
// 職員表示名 and 表示順, in UTF-8 byte order of the keys.
std::string staff_audit_snapshot(const StaffMember& member);

// The display name of the active member `staff_id`; Invalid "記録職員名を選択してください。"
// when there is no such active member.
std::expected<std::string, RecordError> find_active_staff_name(Connection& db, std::int64_t staff_id);

// The name of an active staff member (?1 the id); exported so that the benchmark's
// bare-SQL floor runs exactly what the store runs.
extern const std::string_view kSelectActiveStaffNameSql;

}  // namespace tv
