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

#include "base/argument_records.h"
#include "base/data_folder_source.h"
#include "base/reply_records.h"
#include "store/database_error.h"
#include "store/errors.h"
#include "store/sqlite.h"

namespace tv {

// ---- Operations called by the commands. Each opens its own connection with
// open_database (before looking at its arguments, except where said) and closes it
// before it returns. ----

// Every member: active ones first, archived ones after, each group by sort order, then
// display name (byte order), then id.
std::expected<std::vector<StaffMember>, StaffError> db_list_staff_members(const DataFolderSource& data);

// The active members as choices, by sort order, display name, id.
std::expected<std::vector<StaffOption>, RecordError> db_list_staff_options(const DataFolderSource& data);

// The member with `id`, archived or not; NotFound when there is none.
std::expected<StaffMember, StaffError> db_get_staff_member(const DataFolderSource& data, std::int64_t id);

// Creates a member from the checked input, numbering the code when it is left empty, and
// writes "staff.create" with `actor`; all in one transaction. Returns the stored row.
std::expected<StaffMember, StaffError> db_create_staff_member(const DataFolderSource& data,
                                                              const StaffMemberInput& input,
                                                              const CurrentOperator& actor,
                                                              std::string_view version);

// The same creation, in one transaction too, without an audit entry.
std::expected<StaffMember, StaffError> db_create_staff_member_unaudited(const DataFolderSource& data,
                                                                        const StaffMemberInput& input);

// Rewrites the member `id` (archived or not; an empty code keeps the stored one) and,
// when its snapshot changed, writes "staff.update" with `actor`; all in one transaction.
// Archiving through an update needs no reason. Returns the stored row.
std::expected<StaffMember, StaffError> db_update_staff_member(const DataFolderSource& data, std::int64_t id,
                                                              const StaffMemberInput& input,
                                                              const CurrentOperator& actor,
                                                              std::string_view version);

// The same update without an audit entry and without a transaction: each statement
// commits on its own, so a failure after the UPDATE leaves the change in place.
std::expected<StaffMember, StaffError> db_update_staff_member_unaudited(const DataFolderSource& data,
                                                                        std::int64_t id,
                                                                        const StaffMemberInput& input);

// Archives the active member `id` and writes "staff.archive" with the trimmed reason
// (kept nowhere else) and `actor`, in one transaction. NotFound for an unknown id or a
// member already archived.
std::expected<void, StaffError> db_archive_staff_member(const DataFolderSource& data, std::int64_t id,
                                                        std::string_view reason,
                                                        const CurrentOperator& actor,
                                                        std::string_view version);

// Archives without an audit entry, in one statement. The reason is checked before the
// database is opened and then discarded.
std::expected<void, StaffError> db_archive_staff_member_unaudited(const DataFolderSource& data,
                                                                  std::int64_t id,
                                                                  std::string_view reason);

// Creates the first active member, only while no active member exists (refused before
// the input is looked at). The member is always active; no audit entry is written.
std::expected<StaffMember, StaffError> db_create_initial_staff_member(const DataFolderSource& data,
                                                                      const StaffMemberInput& input);

// The current operator for `staff_id`: NotFound for an unknown id, Invalid for an
// archived member; otherwise its id and current display name. Writes nothing.
std::expected<CurrentOperator, StaffError> db_resolve_operator(const DataFolderSource& data,
                                                              std::int64_t staff_id);

// ---- Helpers on an open connection, shared with the support records and the tests. ----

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
