// The staff register (see staff.h).
#include "store/staff.h"
#include "store/staff_internal.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "store/archive_reason.h"
#include "store/audit_log.h"
#include "store/audited_write.h"
#include "store/code_counters.h"
#include "store/database.h"
#include "store/try.h"

namespace tv {

namespace {

// Keeps the staff register in staff_members: public functions open the database, check the input
// and pass it to the shared helpers that run the SQL. Creation goes through insert_member and
// updates go through rewrite_member; both check uniqueness, write, then read the row back so that
// callers get what was stored. Audited forms run these steps inside audited_write, which pairs the
// change with an entry built from staff_audit_snapshot. Codes left empty at creation are numbered
// from a counter in app_settings, which has to move in the same write transaction as the insert.
std::expected<void, StaffError> ensure_unique_staff_display_name(Connection& db, std::string_view display_name,
                                                                 std::optional<std::int64_t> exclude_id);
std::expected<void, StaffError> ensure_unique_staff_code(Connection& db, std::string_view staff_code,
                                                         std::optional<std::int64_t> exclude_id);
// Absence is a success holding an empty optional, which keeps a missing row apart from a failed
// query; require_member turns the former into NotFound.
std::expected<std::optional<StaffMember>, DatabaseError> find_staff_member(Connection& db, std::int64_t id);

// The order is a contract with read_staff_member_row, which reads by position: a column added or
// moved here must be matched there. A NULL memo is read as an empty string.
constexpr std::string_view kMemberColumns =
    "id, staff_code, display_name, sort_order, COALESCE(memo, ''), is_archived, created_at, updated_at";

// Used both when the stored counter cannot be parsed and when it has run up to the largest 64-bit
// value.
constexpr std::string_view kCounterInvalid = "職員コードの採番設定を確認してください。";

// Works byte by byte on explicit ASCII ranges, so the result does not depend on the locale, and
// the bytes of a multi-byte UTF-8 character, such as a full-width letter, fail every range.
bool is_staff_code_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

std::string generated_code(std::int64_t number) {
  std::string digits = std::to_string(number);
  // Pads to at least three digits and never cuts: 7 gives STAFF-007, 42 gives STAFF-042 and 1234
  // gives STAFF-1234.
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return "STAFF-" + digits;
}

// True when any row, archived or not, has exactly `staff_code`.
std::expected<bool, DatabaseError> staff_code_taken(Connection& db, std::string_view staff_code) {
  return row_exists(db, "SELECT 1 FROM staff_members WHERE staff_code = ?1 LIMIT 1", staff_code);
}

// The member that must exist: after its own write, or as the target of a change.
std::expected<StaffMember, StaffError> require_member(Connection& db, std::int64_t id) {
  TV_ASSIGN_OR_RETURN(auto found, find_staff_member(db, id));
  if (!found) return std::unexpected(StaffError::of(StaffErrorKind::NotFound));
  return std::move(*found);
}

// An entry about the member `id`; the caller adds its snapshots and reason.
AuditLogEntry staff_entry(std::string event_type, std::string action, std::int64_t id, std::string summary,
                          std::string_view version) {
  // Leaves before_data, after_data and reason unset, since each operation fills a different
  // subset: creation has only an after, archiving only a before and a reason.
  AuditLogEntry entry;
  entry.event_type = std::move(event_type);
  entry.entity_type = "staff";
  entry.entity_id = id;
  entry.action = std::move(action);
  entry.summary = std::move(summary);
  entry.app_version = std::string(version);
  return entry;
}

// The shared steps of every creation on a checked input, inside the caller's write
// transaction: the display name, then the code (checked, or generated when empty), the
// insert and the read-back.
std::expected<StaffMember, StaffError> insert_member(Connection& db, const StaffMemberInput& checked,
                                                     bool archived) {
  // The name goes first, so a duplicate name is refused before a number is taken from the counter.
  TV_RETURN_IF_ERROR(ensure_unique_staff_display_name(db, checked.display_name, std::nullopt));
  std::string code = checked.staff_code;
  // The code was trimmed by validation, so one typed as blanks only also arrives here empty and is
  // numbered.
  if (!code.empty()) {
    TV_RETURN_IF_ERROR(ensure_unique_staff_code(db, code, std::nullopt));
  } else {
    TV_ASSIGN_OR_RETURN(code, allocate_staff_code(db));
  }
  const std::int64_t archived_flag = archived ? 1 : 0;
  // An empty memo is stored as NULL, which kMemberColumns maps back to an empty string on reading.
  // The flag is bound once as ?5 and used twice, so is_archived and archived_at cannot disagree: 1
  // sets the time, 0 leaves it NULL.
  TV_RETURN_IF_ERROR(run_bound(
      db,
      "INSERT INTO staff_members (staff_code, display_name, sort_order, memo, is_sample, is_archived, "
      "archived_at, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 0, ?5, "
      "CASE WHEN ?5 = 1 THEN datetime('now') ELSE NULL END, datetime('now'), datetime('now'))",
      code, checked.display_name, checked.sort_order, null_if_empty(checked.memo), archived_flag));
  // The row id has to be taken before another insert on this connection replaces it. Reading back
  // supplies the id and the timestamps that SQL set.
  return require_member(db, db.last_insert_rowid());
}

// Creation in both forms; with an actor the entry is written, without one it is not.
std::expected<StaffMember, StaffError> create_member(const DataFolderSource& data, const StaffMemberInput& input,
                                                     const CurrentOperator* actor,
                                                     std::string_view version) {
  // The first callback checks the input and its result is handed to the second as `checked`, so
  // the insert works on trimmed values and not on `input`.
  return audited_write(
      data, actor, [&](Connection&) { return validate_staff_member_input(input); },
      [&](Connection& db, const StaffMemberInput& checked) -> std::expected<Audited<StaffMember>, StaffError> {
        TV_ASSIGN_OR_RETURN(StaffMember member, insert_member(db, checked, checked.is_archived));
        // The entry and its snapshot are built from the stored row, so a generated code appears in
        // the log; both must be finished before `member` is moved into the result.
        AuditLogEntry entry = staff_entry("staff.create", "create", member.id,
                                          "職員 " + member.display_name + " を登録しました。", version);
        entry.after_data = staff_audit_snapshot(member);
        return Audited<StaffMember>{std::move(member), std::move(entry)};
      });
}

// The look-up, checks, UPDATE and read-back of an update on a checked input. Runs inside
// the caller's transaction when it has one. Returns the rows before and after.
std::expected<std::pair<StaffMember, StaffMember>, StaffError> rewrite_member(
    Connection& db, std::int64_t id, const StaffMemberInput& checked) {
  // Read before the UPDATE because the old row serves twice: it supplies the code to keep and the
  // before side of the audit comparison.
  TV_ASSIGN_OR_RETURN(StaffMember before, require_member(db, id));
  // An update never allocates a number: an empty code means the stored one stays.
  const std::string code = checked.staff_code.empty() ? before.staff_code : checked.staff_code;
  // Passing `id` leaves the member's own row out of the search; without it, saving a member with
  // an unchanged name or code would be refused as a duplicate of itself.
  TV_RETURN_IF_ERROR(ensure_unique_staff_display_name(db, checked.display_name, id));
  TV_RETURN_IF_ERROR(ensure_unique_staff_code(db, code, id));

  const std::int64_t archived_flag = checked.is_archived ? 1 : 0;
  // An archived member saved again as archived keeps its first archiving time.
  TV_RETURN_IF_ERROR(run_bound(
      db,
      "UPDATE staff_members SET staff_code = ?1, display_name = ?2, sort_order = ?3, memo = ?4, "
      "is_archived = ?5, archived_at = CASE WHEN ?5 = 1 THEN COALESCE(archived_at, datetime('now')) "
      "ELSE NULL END, updated_at = datetime('now') WHERE id = ?6",
      code, checked.display_name, checked.sort_order, null_if_empty(checked.memo), archived_flag, id));
  // SQLite counts matched rows even when the new values equal the old ones, so zero means that no
  // row has this id, not that nothing differed.
  if (db.changes() == 0) return std::unexpected(StaffError::of(StaffErrorKind::NotFound));

  TV_ASSIGN_OR_RETURN(StaffMember after, require_member(db, id));
  return std::pair{std::move(before), std::move(after)};
}

// The archiving UPDATE, which touches only an active member; NotFound when nothing changed.
std::expected<void, StaffError> mark_archived(Connection& db, std::int64_t id) {
  // The is_archived = 0 condition keeps a second archiving from overwriting the first archived_at.
  TV_RETURN_IF_ERROR(run_bound(db,
                               "UPDATE staff_members SET is_archived = 1, archived_at = datetime('now'), "
                               "updated_at = datetime('now') WHERE id = ?1 AND is_archived = 0",
                               id));
  // An unknown id and a member already archived both match no row, so they give the same result.
  if (db.changes() == 0) return std::unexpected(StaffError::of(StaffErrorKind::NotFound));
  return {};
}

// Invalid with `message` when `sql` (?1 the value, ?2 the id to exclude or NULL) finds a row.
std::expected<void, StaffError> ensure_unique(Connection& db, std::string_view sql, std::string_view value,
                                              std::optional<std::int64_t> exclude_id,
                                              std::string_view message) {
  // An absent exclude_id is bound as NULL, which the queries test for explicitly.
  TV_ASSIGN_OR_RETURN(const bool taken, row_exists(db, sql, value, exclude_id));
  if (taken) return std::unexpected(StaffError::invalid(std::string(message)));
  return {};
}

}  // namespace

// Works on a trimmed copy and returns it; callers must store that copy, because the limits were
// checked on it and not on the raw input. is_archived passes through unchanged.
std::expected<StaffMemberInput, StaffError> validate_staff_member_input(const StaffMemberInput& input) {
  StaffMemberInput checked = input;
  checked.staff_code = trim_white_space(input.staff_code);
  checked.display_name = trim_white_space(input.display_name);
  checked.memo = trim_white_space(input.memo);

  // Stays null when every check passes. The chain stops at the first failure, so one message is
  // reported even if several fields are wrong.
  const char* message = nullptr;
  // The name is the one text that may not be empty. An empty code passes the checks below, since
  // all_of is true for an empty range, and the writers then number or keep it.
  if (checked.display_name.empty()) {
    message = "職員表示名を入力してください。";
  } else if (count_characters(checked.display_name) > 50) {
    message = "職員表示名は50文字以内で入力してください。";
  } else if (count_characters(checked.staff_code) > 50) {
    message = "職員コードは50文字以内で入力してください。";
  } else if (!std::ranges::all_of(checked.staff_code, is_staff_code_character)) {
    message = "職員コードは半角英数字、ハイフン、アンダースコアで入力してください。";
  } else if (count_characters(checked.memo) > 1000) {
    message = "メモは1000文字以内で入力してください。";
  } else if (checked.sort_order < 0) {
    message = "表示順は0以上の数字で入力してください。";
  }
  if (message != nullptr) return std::unexpected(StaffError::invalid(message));
  return checked;
}

namespace {

// Invalid when any row other than `exclude_id` (archived ones included) has exactly this
// display name; every row counts when there is no id to exclude.
std::expected<void, StaffError> ensure_unique_staff_display_name(Connection& db,
                                                                 std::string_view display_name,
                                                                 std::optional<std::int64_t> exclude_id) {
  // The NULL test is needed because `id <> NULL` is never true in SQL: without it a creation,
  // which has no id to exclude, would match no row and duplicates would pass. With ?2 = 5, row 5
  // is skipped and the others still count.
  return ensure_unique(db,
                       "SELECT 1 FROM staff_members WHERE display_name = ?1 AND (?2 IS NULL OR id <> ?2) LIMIT 1",
                       display_name, exclude_id, "同じ職員表示名がすでに登録されています。");
}

// The same for the staff code.
std::expected<void, StaffError> ensure_unique_staff_code(Connection& db, std::string_view staff_code,
                                                         std::optional<std::int64_t> exclude_id) {
  return ensure_unique(db,
                       "SELECT 1 FROM staff_members WHERE staff_code = ?1 AND (?2 IS NULL OR id <> ?2) LIMIT 1",
                       staff_code, exclude_id, "同じ職員コードがすでに登録されています。");
}

}  // namespace

// Must run inside the caller's write transaction: the counter is read, tested and stored in
// separate statements, and two callers interleaving here could be given the same code.
std::expected<std::string, StaffError> allocate_staff_code(Connection& db) {
  TV_ASSIGN_OR_RETURN(const std::string text,
                      query_text(db, "SELECT value FROM app_settings WHERE key = 'next_staff_number'"));
  // Text that does not parse as a counter stops the allocation with a message instead of
  // restarting from some default number.
  const std::optional<std::int64_t> parsed = parse_code_counter(text);
  if (!parsed) return std::unexpected(StaffError::invalid(std::string(kCounterInvalid)));

  // The counter is stored one past the number used, so the largest 64-bit value itself
  // can never be used: reaching it is a counter that needs attention, not an overflow.
  constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max();
  std::int64_t number = *parsed;
  std::string candidate;
  // Skips numbers whose code already exists, for example because it was typed by hand. With the
  // counter at 7 and STAFF-007 taken but STAFF-008 free, the loop returns STAFF-008 and 9 is
  // stored.
  for (;;) {
    if (number == kLast) return std::unexpected(StaffError::invalid(std::string(kCounterInvalid)));
    candidate = generated_code(number);
    TV_ASSIGN_OR_RETURN(const bool taken, staff_code_taken(db, candidate));
    if (!taken) break;
    // Cannot overflow, because the limit is tested at the top of each pass before the number is
    // used.
    ++number;
  }

  // Storing the number after the one used also moves the counter past the skipped ones, so the
  // next allocation does not probe them again.
  TV_RETURN_IF_ERROR(run_bound(
      db, "UPDATE app_settings SET value = ?1, updated_at = datetime('now') WHERE key = 'next_staff_number'",
      std::to_string(number + 1)));
  return candidate;
}

namespace {

// A member from the current row of a statement whose columns are id, staff_code,
// display_name, sort_order, COALESCE(memo, ''), is_archived, created_at, updated_at.
std::expected<StaffMember, DatabaseError> read_staff_member_row(const Statement& row) {
  StaffMember member;
  TV_ASSIGN_OR_RETURN(member.id, row.column_int64(0));
  // Fills columns 1 and 2 in the order of the list; the call further down does the same for 6 and
  // 7.
  TV_RETURN_IF_ERROR(read_text_columns(row, 1, {&member.staff_code, &member.display_name}));
  TV_ASSIGN_OR_RETURN(member.sort_order, row.column_int64(3));
  TV_ASSIGN_OR_RETURN(member.memo, row.column_text(4));
  TV_ASSIGN_OR_RETURN(const std::int64_t archived, row.column_int64(5));
  // Only the value 1 reads as archived.
  member.is_archived = archived == 1;
  TV_RETURN_IF_ERROR(read_text_columns(row, 6, {&member.created_at, &member.updated_at}));
  return member;
}

// The member with `id` whatever its state, or none.
std::expected<std::optional<StaffMember>, DatabaseError> find_staff_member(Connection& db, std::int64_t id) {
  std::string sql = "SELECT ";
  sql += kMemberColumns;
  sql += " FROM staff_members WHERE id = ?1";
  // Archived rows are included on purpose: updates must be able to reach them to bring a member
  // back, and db_resolve_operator tells them apart from unknown ids.
  TV_ASSIGN_OR_RETURN(const auto row, query_row(db, sql, id));
  if (!row) return std::optional<StaffMember>{};
  TV_ASSIGN_OR_RETURN(StaffMember member, read_staff_member_row(*row));
  return std::optional<StaffMember>{std::move(member)};
}

}  // namespace

// Doubles as the change test of db_update_staff_member, so a field missing here can change without
// an audit entry. Timestamps are left out, otherwise every save would look like a change.
std::string staff_audit_snapshot(const StaffMember& member) {
  // nlohmann::json objects keep their keys sorted, so the order of the assignments does not affect
  // the text and equal members give equal snapshots.
  nlohmann::json snapshot = nlohmann::json::object();
  snapshot["メモ"] = member.memo;
  snapshot["状態"] = member.is_archived ? "無効" : "有効";
  snapshot["職員コード"] = member.staff_code;
  snapshot["職員表示名"] = member.display_name;
  snapshot["表示順"] = member.sort_order;
  return snapshot_text(snapshot);
}

// The name of an active staff member (see staff.h).
constexpr std::string_view kSelectActiveStaffNameSql =
    "SELECT display_name FROM staff_members WHERE id = ?1 AND is_archived = 0";

std::expected<std::string, RecordError> find_active_staff_name(Connection& db, std::int64_t staff_id) {
  TV_ASSIGN_OR_RETURN(const auto row, query_row(db, kSelectActiveStaffNameSql, staff_id));
  // An archived member and an unknown id both yield no row and get the same message.
  if (!row) return std::unexpected(RecordError::invalid("記録職員名を選択してください。"));
  return row->column_text(0);
}

std::expected<std::vector<StaffMember>, StaffError> db_list_staff_members(const DataFolderSource& data) {
  TV_ASSIGN_OR_RETURN(auto db, open_database(data));
  std::string sql = "SELECT ";
  sql += kMemberColumns;
  // is_archived sorts 0 before 1, which puts active members first. The final id makes the order
  // definite even when the earlier keys tie.
  sql += " FROM staff_members ORDER BY is_archived ASC, sort_order ASC, display_name ASC, id ASC";
  TV_ASSIGN_OR_RETURN(auto stmt, db.prepare(sql));
  return collect_rows(stmt, read_staff_member_row);
}

std::expected<std::vector<StaffOption>, RecordError> db_list_staff_options(const DataFolderSource& data) {
  TV_ASSIGN_OR_RETURN(auto db, open_database(data));
  TV_ASSIGN_OR_RETURN(auto stmt, db.prepare(
      "SELECT id, staff_code, display_name FROM staff_members WHERE is_archived = 0 "
      "ORDER BY sort_order ASC, display_name ASC, id ASC"));
  // This query selects its own three columns, so it has its own reader; the positions here follow
  // that SELECT and not kMemberColumns.
  return collect_rows(stmt, [](const Statement& row) -> std::expected<StaffOption, DatabaseError> {
    StaffOption option;
    TV_ASSIGN_OR_RETURN(option.id, row.column_int64(0));
    TV_RETURN_IF_ERROR(read_text_columns(row, 1, {&option.staff_code, &option.display_name}));
    return option;
  });
}

std::expected<StaffMember, StaffError> db_get_staff_member(const DataFolderSource& data, std::int64_t id) {
  TV_ASSIGN_OR_RETURN(auto db, open_database(data));
  return require_member(db, id);
}

std::expected<StaffMember, StaffError> db_create_staff_member(const DataFolderSource& data,
                                                              const StaffMemberInput& input,
                                                              const CurrentOperator& actor,
                                                              std::string_view version) {
  return create_member(data, input, &actor, version);
}

std::expected<StaffMember, StaffError> db_create_staff_member_unaudited(const DataFolderSource& data,
                                                                        const StaffMemberInput& input) {
  // The null actor is what suppresses the entry, so the empty version is never recorded.
  return create_member(data, input, nullptr, {});
}

std::expected<StaffMember, StaffError> db_update_staff_member(const DataFolderSource& data, std::int64_t id,
                                                              const StaffMemberInput& input,
                                                              const CurrentOperator& actor,
                                                              std::string_view version) {
  return audited_write(
      data, &actor, [&](Connection&) { return validate_staff_member_input(input); },
      [&](Connection& db, const StaffMemberInput& checked) -> std::expected<Audited<StaffMember>, StaffError> {
        TV_ASSIGN_OR_RETURN(auto rows, rewrite_member(db, id, checked));
        // These names refer into `rows`, so moving `after` below empties the pair's second half;
        // both snapshots are taken before that.
        auto& [before, after] = rows;
        std::string before_snapshot = staff_audit_snapshot(before);
        std::string after_snapshot = staff_audit_snapshot(after);
        // A save that changes no snapshot field adds no entry, but the UPDATE has already run, so
        // updated_at still moves.
        if (before_snapshot == after_snapshot) return Audited<StaffMember>{std::move(after), std::nullopt};
        AuditLogEntry entry =
            staff_entry("staff.update", "update", id, "職員 " + after.display_name + " を変更しました。", version);
        entry.before_data = std::move(before_snapshot);
        entry.after_data = std::move(after_snapshot);
        return Audited<StaffMember>{std::move(after), std::move(entry)};
      });
}

std::expected<StaffMember, StaffError> db_update_staff_member_unaudited(const DataFolderSource& data,
                                                                        std::int64_t id,
                                                                        const StaffMemberInput& input) {
  // Opening comes before validation, so a database that cannot be opened is reported ahead of
  // faulty input.
  TV_ASSIGN_OR_RETURN(auto db, open_database(data));
  TV_ASSIGN_OR_RETURN(const StaffMemberInput checked, validate_staff_member_input(input));
  TV_ASSIGN_OR_RETURN(auto rows, rewrite_member(db, id, checked));
  // The second half is the row after the update; the old row is dropped, having no entry to go
  // into.
  return std::move(rows.second);
}

std::expected<void, StaffError> db_archive_staff_member(const DataFolderSource& data, std::int64_t id,
                                                        std::string_view reason,
                                                        const CurrentOperator& actor,
                                                        std::string_view version) {
  // The validator returns the trimmed reason, which reaches the second callback as a mutable
  // string and can be moved into the entry.
  return audited_write(
      data, &actor, [&](Connection&) { return validate_archive_reason_for<StaffError>(reason); },
      [&](Connection& db, std::string& trimmed_reason) -> std::expected<Audited<void>, StaffError> {
        // Must precede mark_archived so that the snapshot still shows the active state. For a
        // member already archived this look-up succeeds, and it is mark_archived that answers
        // NotFound.
        TV_ASSIGN_OR_RETURN(const StaffMember before, require_member(db, id));
        TV_RETURN_IF_ERROR(mark_archived(db, id));
        AuditLogEntry entry =
            staff_entry("staff.archive", "archive", id, "職員 " + before.display_name + " を無効にしました。", version);
        entry.before_data = staff_audit_snapshot(before);
        entry.reason = std::move(trimmed_reason);
        return Audited<void>{std::move(entry)};
      });
}

std::expected<void, StaffError> db_archive_staff_member_unaudited(const DataFolderSource& data,
                                                                  std::int64_t id,
                                                                  std::string_view reason) {
  // Without an operator there is no entry to keep the reason in; it is only checked.
  TV_RETURN_IF_ERROR(validate_archive_reason_for<StaffError>(reason));
  TV_ASSIGN_OR_RETURN(auto db, open_database(data));
  // One UPDATE both tests and sets the state, so no surrounding transaction is needed.
  return mark_archived(db, id);
}

std::expected<StaffMember, StaffError> db_create_initial_staff_member(const DataFolderSource& data,
                                                                      const StaffMemberInput& input) {
  TV_ASSIGN_OR_RETURN(auto db, open_database(data));
  // No entry is written (no actor); the count runs inside the write lock, so two first
  // creations cannot both pass, and before the input is looked at.
  return audited_transaction(db, nullptr, [&](Connection& c) -> std::expected<Audited<StaffMember>, StaffError> {
    // Archived members do not count, so this creation is open again once every member has been
    // archived. Their names and codes still take part in the uniqueness checks of insert_member.
    TV_ASSIGN_OR_RETURN(const std::int64_t active,
                        query_int64(c, "SELECT COUNT(*) FROM staff_members WHERE is_archived = 0"));
    if (active > 0) {
      return std::unexpected(
          StaffError::invalid("有効な職員がすでに登録されています。操作職員を選択してください。"));
    }
    TV_ASSIGN_OR_RETURN(const StaffMemberInput checked, validate_staff_member_input(input));
    // The archived flag of the input is ignored: an archived first member would leave the active
    // count at zero and the program still without an operator to choose.
    TV_ASSIGN_OR_RETURN(StaffMember member, insert_member(c, checked, /*archived=*/false));
    return Audited<StaffMember>{std::move(member), std::nullopt};
  });
}

std::expected<CurrentOperator, StaffError> db_resolve_operator(const DataFolderSource& data,
                                                              std::int64_t staff_id) {
  TV_ASSIGN_OR_RETURN(auto db, open_database(data));
  TV_ASSIGN_OR_RETURN(const StaffMember member, require_member(db, staff_id));
  // Kept apart from NotFound so that a member archived since being chosen gets a message asking
  // for an active one.
  if (member.is_archived) return std::unexpected(StaffError::invalid("有効な操作職員を選択してください。"));
  // The name is copied as it stands now; a later rename does not reach an operator already
  // resolved.
  return CurrentOperator{member.id, member.display_name};
}

}  // namespace tv
