// The staff register (see staff.h).
#include "store/staff.h"

#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "store/archive_reason.h"
#include "store/audit_log.h"
#include "store/database.h"
#include "base/decimal.h"
#include "base/text.h"

namespace tv {

// Steps defined further down, used above them.
std::expected<std::string, StaffError> allocate_staff_code(Connection& db);
std::expected<StaffMemberInput, StaffError> validate_staff_member_input(const StaffMemberInput& input);

namespace {

std::expected<void, StaffError> ensure_unique_staff_display_name(Connection& db, std::string_view display_name,
                                                                 std::optional<std::int64_t> exclude_id);
std::expected<void, StaffError> ensure_unique_staff_code(Connection& db, std::string_view staff_code,
                                                         std::optional<std::int64_t> exclude_id);
std::expected<std::optional<StaffMember>, DatabaseError> find_staff_member(Connection& db, std::int64_t id);

constexpr std::string_view kMemberColumns =
    "id, staff_code, display_name, sort_order, COALESCE(memo, ''), is_archived, created_at, updated_at";

constexpr std::string_view kCounterInvalid = "職員コードの採番設定を確認してください。";

StaffError staff_db(DatabaseError e) { return StaffError::db(std::move(e)); }

bool is_staff_code_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// A signed 64-bit decimal: an optional sign, then one or more ASCII digits, nothing else.
std::optional<std::int64_t> parse_counter(std::string_view text) {
  return parse_decimal_int64(text, DecimalSign::PlusOrMinus);
}

std::string generated_code(std::int64_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return "STAFF-" + digits;
}

// True when any row, archived or not, has exactly `staff_code`.
std::expected<bool, DatabaseError> staff_code_taken(Connection& db, std::string_view staff_code) {
  auto stmt = prepare_bound(db, "SELECT 1 FROM staff_members WHERE staff_code = ?1 LIMIT 1", staff_code);
  if (!stmt) return std::unexpected(stmt.error());
  return stmt->step();
}

// The member that must exist after its own write.
std::expected<StaffMember, StaffError> reread_member(Connection& db, std::int64_t id) {
  auto found = find_staff_member(db, id);
  if (!found) return std::unexpected(staff_db(found.error()));
  if (!*found) return std::unexpected(StaffError::of(StaffErrorKind::NotFound));
  return std::move(**found);
}

// The shared steps of every creation on a checked input, inside the caller's write
// transaction: the display name, then the code (checked, or generated when empty), the
// insert and the read-back.
std::expected<StaffMember, StaffError> insert_member(Connection& db, const StaffMemberInput& checked,
                                                     bool archived) {
  if (auto unique = ensure_unique_staff_display_name(db, checked.display_name, std::nullopt); !unique) {
    return std::unexpected(unique.error());
  }
  std::string code = checked.staff_code;
  if (!code.empty()) {
    if (auto unique = ensure_unique_staff_code(db, code, std::nullopt); !unique) {
      return std::unexpected(unique.error());
    }
  } else {
    auto allocated = allocate_staff_code(db);
    if (!allocated) return std::unexpected(allocated.error());
    code = std::move(*allocated);
  }
  const std::int64_t archived_flag = archived ? 1 : 0;
  auto insert = prepare_bound(
      db,
      "INSERT INTO staff_members (staff_code, display_name, sort_order, memo, is_sample, is_archived, "
      "archived_at, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 0, ?5, "
      "CASE WHEN ?5 = 1 THEN datetime('now') ELSE NULL END, datetime('now'), datetime('now'))",
      code, checked.display_name, checked.sort_order, null_if_empty(checked.memo), archived_flag);
  if (!insert) return std::unexpected(staff_db(insert.error()));
  if (auto done = insert->run(); !done) return std::unexpected(staff_db(done.error()));
  return reread_member(db, db.last_insert_rowid());
}

// Creation in both forms; `actor` decides whether the entry is written.
std::expected<StaffMember, StaffError> create_member(const DataFolderSource& data, const StaffMemberInput& input,
                                                     const CurrentOperator* actor,
                                                     std::string_view version) {
  auto db = open_database(data);
  if (!db) return std::unexpected(staff_db(db.error()));
  auto checked = validate_staff_member_input(input);
  if (!checked) return std::unexpected(checked.error());
  auto tx = Transaction::begin(*db, Transaction::Mode::Immediate);
  if (!tx) return std::unexpected(staff_db(tx.error()));
  auto member = insert_member(*db, *checked, checked->is_archived);
  if (!member) return std::unexpected(member.error());
  if (actor != nullptr) {
    AuditLogEntry entry;
    entry.event_type = "staff.create";
    entry.entity_type = "staff";
    entry.entity_id = member->id;
    entry.action = "create";
    entry.summary = "職員 " + member->display_name + " を登録しました。";
    entry.after_data = staff_audit_snapshot(*member);
    entry.app_version = std::string(version);
    if (auto written = insert_audit_log(*db, *actor, entry); !written) {
      return std::unexpected(staff_db(written.error()));
    }
  }
  if (auto committed = tx->commit(); !committed) return std::unexpected(staff_db(committed.error()));
  return member;
}

// The look-up, checks, UPDATE and read-back of an update on a checked input. Runs inside
// the caller's transaction when it has one. Returns the rows before and after.
std::expected<std::pair<StaffMember, StaffMember>, StaffError> rewrite_member(
    Connection& db, std::int64_t id, const StaffMemberInput& checked) {
  auto found = find_staff_member(db, id);
  if (!found) return std::unexpected(staff_db(found.error()));
  if (!*found) return std::unexpected(StaffError::of(StaffErrorKind::NotFound));
  StaffMember before = std::move(**found);

  const std::string code = checked.staff_code.empty() ? before.staff_code : checked.staff_code;
  if (auto unique = ensure_unique_staff_display_name(db, checked.display_name, id); !unique) {
    return std::unexpected(unique.error());
  }
  if (auto unique = ensure_unique_staff_code(db, code, id); !unique) return std::unexpected(unique.error());

  const std::int64_t archived_flag = checked.is_archived ? 1 : 0;
  // An archived member saved again as archived keeps its first archiving time.
  auto update = prepare_bound(
      db,
      "UPDATE staff_members SET staff_code = ?1, display_name = ?2, sort_order = ?3, memo = ?4, "
      "is_archived = ?5, archived_at = CASE WHEN ?5 = 1 THEN COALESCE(archived_at, datetime('now')) "
      "ELSE NULL END, updated_at = datetime('now') WHERE id = ?6",
      code, checked.display_name, checked.sort_order, null_if_empty(checked.memo), archived_flag, id);
  if (!update) return std::unexpected(staff_db(update.error()));
  if (auto done = update->run(); !done) return std::unexpected(staff_db(done.error()));
  if (db.changes() == 0) return std::unexpected(StaffError::of(StaffErrorKind::NotFound));

  auto after = reread_member(db, id);
  if (!after) return std::unexpected(after.error());
  return std::pair{std::move(before), std::move(*after)};
}

// The archiving UPDATE, which touches only an active member; NotFound when nothing changed.
std::expected<void, StaffError> mark_archived(Connection& db, std::int64_t id) {
  auto update = prepare_bound(db,
                              "UPDATE staff_members SET is_archived = 1, archived_at = datetime('now'), "
                              "updated_at = datetime('now') WHERE id = ?1 AND is_archived = 0",
                              id);
  if (!update) return std::unexpected(staff_db(update.error()));
  if (auto done = update->run(); !done) return std::unexpected(staff_db(done.error()));
  if (db.changes() == 0) return std::unexpected(StaffError::of(StaffErrorKind::NotFound));
  return {};
}

// Invalid with `message` when `sql` (?1 the value, ?2 the id to exclude or NULL) finds a row.
std::expected<void, StaffError> ensure_unique(Connection& db, std::string_view sql, std::string_view value,
                                              std::optional<std::int64_t> exclude_id,
                                              std::string_view message) {
  auto stmt = prepare_bound(db, sql, value, exclude_id);
  if (!stmt) return std::unexpected(staff_db(stmt.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(staff_db(row.error()));
  if (*row) return std::unexpected(StaffError::invalid(std::string(message)));
  return {};
}

}  // namespace

// The input with its three texts trimmed of White_Space, or Invalid with the message of
// the first failing check (display name, display-name length, code length, code
// characters, memo length, sort order).
std::expected<StaffMemberInput, StaffError> validate_staff_member_input(const StaffMemberInput& input) {
  StaffMemberInput checked = input;
  checked.staff_code = trim_white_space(input.staff_code);
  checked.display_name = trim_white_space(input.display_name);
  checked.memo = trim_white_space(input.memo);

  if (checked.display_name.empty()) return std::unexpected(StaffError::invalid("職員表示名を入力してください。"));
  if (count_characters(checked.display_name) > 50) {
    return std::unexpected(StaffError::invalid("職員表示名は50文字以内で入力してください。"));
  }
  if (count_characters(checked.staff_code) > 50) {
    return std::unexpected(StaffError::invalid("職員コードは50文字以内で入力してください。"));
  }
  for (char c : checked.staff_code) {
    if (!is_staff_code_character(c)) {
      return std::unexpected(
          StaffError::invalid("職員コードは半角英数字、ハイフン、アンダースコアで入力してください。"));
    }
  }
  if (count_characters(checked.memo) > 1000) {
    return std::unexpected(StaffError::invalid("メモは1000文字以内で入力してください。"));
  }
  if (checked.sort_order < 0) return std::unexpected(StaffError::invalid("表示順は0以上の数字で入力してください。"));
  return checked;
}

namespace {

// Invalid when any row other than `exclude_id` (archived ones included) has exactly this
// display name; every row counts when there is no id to exclude.
std::expected<void, StaffError> ensure_unique_staff_display_name(Connection& db,
                                                                 std::string_view display_name,
                                                                 std::optional<std::int64_t> exclude_id) {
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

// The next free generated code "STAFF-" + a number of at least three digits, starting at
// the counter next_staff_number and skipping codes any row has; the counter is left one
// past the number used. Must run inside the caller's write transaction. Invalid when the
// counter is no number of at least 1, or when no number is left below the largest
// 64-bit value to store as the next counter; a missing counter row is a database failure.
std::expected<std::string, StaffError> allocate_staff_code(Connection& db) {
  auto read = db.prepare("SELECT value FROM app_settings WHERE key = 'next_staff_number'");
  if (!read) return std::unexpected(staff_db(read.error()));
  if (auto row = read->step_row(); !row) return std::unexpected(staff_db(row.error()));
  auto text = read->column_text(0);
  if (!text) return std::unexpected(staff_db(text.error()));

  const std::optional<std::int64_t> parsed = parse_counter(*text);
  if (!parsed || *parsed < 1) return std::unexpected(StaffError::invalid(std::string(kCounterInvalid)));

  // The counter is stored one past the number used, so the largest 64-bit value itself
  // can never be used: reaching it is a counter that needs attention, not an overflow.
  constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max();
  std::int64_t number = *parsed;
  std::string candidate;
  for (;;) {
    if (number == kLast) return std::unexpected(StaffError::invalid(std::string(kCounterInvalid)));
    candidate = generated_code(number);
    auto taken = staff_code_taken(db, candidate);
    if (!taken) return std::unexpected(staff_db(taken.error()));
    if (!*taken) break;
    ++number;
  }

  auto store = prepare_bound(
      db, "UPDATE app_settings SET value = ?1, updated_at = datetime('now') WHERE key = 'next_staff_number'",
      std::to_string(number + 1));
  if (!store) return std::unexpected(staff_db(store.error()));
  if (auto done = store->run(); !done) return std::unexpected(staff_db(done.error()));
  return candidate;
}

namespace {

// A member from the current row of a statement whose columns are id, staff_code,
// display_name, sort_order, COALESCE(memo, ''), is_archived, created_at, updated_at.
std::expected<StaffMember, DatabaseError> read_staff_member_row(const Statement& row) {
  StaffMember member;
  auto id = row.column_int64(0);
  if (!id) return std::unexpected(id.error());
  auto code = row.column_text(1);
  if (!code) return std::unexpected(code.error());
  auto name = row.column_text(2);
  if (!name) return std::unexpected(name.error());
  auto order = row.column_int64(3);
  if (!order) return std::unexpected(order.error());
  auto memo = row.column_text(4);
  if (!memo) return std::unexpected(memo.error());
  auto archived = row.column_int64(5);
  if (!archived) return std::unexpected(archived.error());
  auto created = row.column_text(6);
  if (!created) return std::unexpected(created.error());
  auto updated = row.column_text(7);
  if (!updated) return std::unexpected(updated.error());
  member.id = *id;
  member.staff_code = std::move(*code);
  member.display_name = std::move(*name);
  member.sort_order = *order;
  member.memo = std::move(*memo);
  member.is_archived = *archived == 1;
  member.created_at = std::move(*created);
  member.updated_at = std::move(*updated);
  return member;
}

// The member with `id` whatever its state, or none.
std::expected<std::optional<StaffMember>, DatabaseError> find_staff_member(Connection& db, std::int64_t id) {
  std::string sql = "SELECT ";
  sql += kMemberColumns;
  sql += " FROM staff_members WHERE id = ?1";
  auto stmt = prepare_bound(db, sql, id);
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<StaffMember>{};
  auto member = read_staff_member_row(*stmt);
  if (!member) return std::unexpected(member.error());
  return std::optional<StaffMember>{std::move(*member)};
}

}  // namespace

std::string staff_audit_snapshot(const StaffMember& member) {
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
  auto stmt = prepare_bound(db, kSelectActiveStaffNameSql, staff_id);
  if (!stmt) return std::unexpected(RecordError::db(stmt.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(RecordError::db(row.error()));
  if (!*row) return std::unexpected(RecordError::invalid("記録職員名を選択してください。"));
  auto name = stmt->column_text(0);
  if (!name) return std::unexpected(RecordError::db(name.error()));
  return std::move(*name);
}

std::expected<std::vector<StaffMember>, StaffError> db_list_staff_members(const DataFolderSource& data) {
  auto db = open_database(data);
  if (!db) return std::unexpected(staff_db(db.error()));
  std::string sql = "SELECT ";
  sql += kMemberColumns;
  sql += " FROM staff_members ORDER BY is_archived ASC, sort_order ASC, display_name ASC, id ASC";
  auto stmt = db->prepare(sql);
  if (!stmt) return std::unexpected(staff_db(stmt.error()));
  std::vector<StaffMember> members;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(staff_db(row.error()));
    if (!*row) break;
    auto member = read_staff_member_row(*stmt);
    if (!member) return std::unexpected(staff_db(member.error()));
    members.push_back(std::move(*member));
  }
  return members;
}

std::expected<std::vector<StaffOption>, RecordError> db_list_staff_options(const DataFolderSource& data) {
  auto db = open_database(data);
  if (!db) return std::unexpected(RecordError::db(db.error()));
  auto stmt = db->prepare(
      "SELECT id, staff_code, display_name FROM staff_members WHERE is_archived = 0 "
      "ORDER BY sort_order ASC, display_name ASC, id ASC");
  if (!stmt) return std::unexpected(RecordError::db(stmt.error()));
  std::vector<StaffOption> options;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(RecordError::db(row.error()));
    if (!*row) break;
    auto id = stmt->column_int64(0);
    if (!id) return std::unexpected(RecordError::db(id.error()));
    auto code = stmt->column_text(1);
    if (!code) return std::unexpected(RecordError::db(code.error()));
    auto name = stmt->column_text(2);
    if (!name) return std::unexpected(RecordError::db(name.error()));
    options.push_back({*id, std::move(*code), std::move(*name)});
  }
  return options;
}

std::expected<StaffMember, StaffError> db_get_staff_member(const DataFolderSource& data, std::int64_t id) {
  auto db = open_database(data);
  if (!db) return std::unexpected(staff_db(db.error()));
  auto found = find_staff_member(*db, id);
  if (!found) return std::unexpected(staff_db(found.error()));
  if (!*found) return std::unexpected(StaffError::of(StaffErrorKind::NotFound));
  return std::move(**found);
}

std::expected<StaffMember, StaffError> db_create_staff_member(const DataFolderSource& data,
                                                              const StaffMemberInput& input,
                                                              const CurrentOperator& actor,
                                                              std::string_view version) {
  return create_member(data, input, &actor, version);
}

std::expected<StaffMember, StaffError> db_create_staff_member_unaudited(const DataFolderSource& data,
                                                                        const StaffMemberInput& input) {
  return create_member(data, input, nullptr, {});
}

std::expected<StaffMember, StaffError> db_update_staff_member(const DataFolderSource& data, std::int64_t id,
                                                              const StaffMemberInput& input,
                                                              const CurrentOperator& actor,
                                                              std::string_view version) {
  auto db = open_database(data);
  if (!db) return std::unexpected(staff_db(db.error()));
  auto checked = validate_staff_member_input(input);
  if (!checked) return std::unexpected(checked.error());
  auto tx = Transaction::begin(*db, Transaction::Mode::Immediate);
  if (!tx) return std::unexpected(staff_db(tx.error()));
  auto rows = rewrite_member(*db, id, *checked);
  if (!rows) return std::unexpected(rows.error());
  auto& [before, after] = *rows;

  const std::string before_snapshot = staff_audit_snapshot(before);
  std::string after_snapshot = staff_audit_snapshot(after);
  if (before_snapshot != after_snapshot) {
    AuditLogEntry entry;
    entry.event_type = "staff.update";
    entry.entity_type = "staff";
    entry.entity_id = id;
    entry.action = "update";
    entry.summary = "職員 " + after.display_name + " を変更しました。";
    entry.before_data = before_snapshot;
    entry.after_data = std::move(after_snapshot);
    entry.app_version = std::string(version);
    if (auto written = insert_audit_log(*db, actor, entry); !written) {
      return std::unexpected(staff_db(written.error()));
    }
  }
  if (auto committed = tx->commit(); !committed) return std::unexpected(staff_db(committed.error()));
  return std::move(after);
}

std::expected<StaffMember, StaffError> db_update_staff_member_unaudited(const DataFolderSource& data,
                                                                        std::int64_t id,
                                                                        const StaffMemberInput& input) {
  auto db = open_database(data);
  if (!db) return std::unexpected(staff_db(db.error()));
  auto checked = validate_staff_member_input(input);
  if (!checked) return std::unexpected(checked.error());
  auto rows = rewrite_member(*db, id, *checked);
  if (!rows) return std::unexpected(rows.error());
  return std::move(rows->second);
}

std::expected<void, StaffError> db_archive_staff_member(const DataFolderSource& data, std::int64_t id,
                                                        std::string_view reason,
                                                        const CurrentOperator& actor,
                                                        std::string_view version) {
  auto db = open_database(data);
  if (!db) return std::unexpected(staff_db(db.error()));
  auto trimmed = validate_archive_reason(reason);
  if (!trimmed) return std::unexpected(StaffError::invalid(std::move(trimmed.error())));
  auto tx = Transaction::begin(*db, Transaction::Mode::Immediate);
  if (!tx) return std::unexpected(staff_db(tx.error()));
  auto found = find_staff_member(*db, id);
  if (!found) return std::unexpected(staff_db(found.error()));
  if (!*found) return std::unexpected(StaffError::of(StaffErrorKind::NotFound));
  const StaffMember& before = **found;
  if (auto archived = mark_archived(*db, id); !archived) return archived;

  AuditLogEntry entry;
  entry.event_type = "staff.archive";
  entry.entity_type = "staff";
  entry.entity_id = id;
  entry.action = "archive";
  entry.summary = "職員 " + before.display_name + " を無効にしました。";
  entry.before_data = staff_audit_snapshot(before);
  entry.reason = std::move(*trimmed);
  entry.app_version = std::string(version);
  if (auto written = insert_audit_log(*db, actor, entry); !written) {
    return std::unexpected(staff_db(written.error()));
  }
  if (auto committed = tx->commit(); !committed) return std::unexpected(staff_db(committed.error()));
  return {};
}

std::expected<void, StaffError> db_archive_staff_member_unaudited(const DataFolderSource& data,
                                                                  std::int64_t id,
                                                                  std::string_view reason) {
  // Without an operator there is no entry to keep the reason in; it is only checked.
  if (auto trimmed = validate_archive_reason(reason); !trimmed) {
    return std::unexpected(StaffError::invalid(std::move(trimmed.error())));
  }
  auto db = open_database(data);
  if (!db) return std::unexpected(staff_db(db.error()));
  return mark_archived(*db, id);
}

std::expected<StaffMember, StaffError> db_create_initial_staff_member(const DataFolderSource& data,
                                                                      const StaffMemberInput& input) {
  auto db = open_database(data);
  if (!db) return std::unexpected(staff_db(db.error()));
  auto tx = Transaction::begin(*db, Transaction::Mode::Immediate);
  if (!tx) return std::unexpected(staff_db(tx.error()));
  // Counted inside the write lock, so two first creations cannot both pass.
  auto count = db->prepare("SELECT COUNT(*) FROM staff_members WHERE is_archived = 0");
  if (!count) return std::unexpected(staff_db(count.error()));
  if (auto row = count->step_row(); !row) return std::unexpected(staff_db(row.error()));
  auto active = count->column_int64(0);
  if (!active) return std::unexpected(staff_db(active.error()));
  if (*active > 0) {
    return std::unexpected(
        StaffError::invalid("有効な職員がすでに登録されています。操作職員を選択してください。"));
  }
  auto checked = validate_staff_member_input(input);
  if (!checked) return std::unexpected(checked.error());
  auto member = insert_member(*db, *checked, /*archived=*/false);
  if (!member) return std::unexpected(member.error());
  if (auto committed = tx->commit(); !committed) return std::unexpected(staff_db(committed.error()));
  return member;
}

std::expected<CurrentOperator, StaffError> db_resolve_operator(const DataFolderSource& data,
                                                              std::int64_t staff_id) {
  auto db = open_database(data);
  if (!db) return std::unexpected(staff_db(db.error()));
  auto found = find_staff_member(*db, staff_id);
  if (!found) return std::unexpected(staff_db(found.error()));
  if (!*found) return std::unexpected(StaffError::of(StaffErrorKind::NotFound));
  if ((*found)->is_archived) return std::unexpected(StaffError::invalid("有効な操作職員を選択してください。"));
  return CurrentOperator{(*found)->id, (*found)->display_name};
}

}  // namespace tv
