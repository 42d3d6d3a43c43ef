// The user register (see users.h).
#include "store/users.h"
#include "store/users_internal.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "store/archive_reason.h"
#include "store/audit_log.h"
#include "store/audited_write.h"
#include "store/code_counters.h"
#include "store/database.h"
#include "store/dates.h"
#include "base/text.h"
#include "store/try.h"

namespace tv {

namespace {


// Reads and changes rows of the users table, pairing the changes with audit entries. Listing and
// single reads open a connection of their own, while the three writes hand audited_write two
// callbacks: the first checks the input, the second receives the checked value, runs the SQL and
// returns the result with its audit entry. The write callbacks share find_active_user, through
// read_back, to get the row as stored, and user_audit_snapshot to describe it. Optional columns
// hold NULL when blank and are read back through COALESCE as "", so the C++ side deals only in
// strings.
constexpr std::string_view kSelectProfile =
    "SELECT id, user_code, display_name, COALESCE(real_name, ''), COALESCE(kana, ''), "
    "COALESCE(note, ''), status, COALESCE(start_date, ''), COALESCE(end_date, '') "
    "FROM users WHERE id = ?1 AND is_archived = 0";

// The match is exact and case-sensitive: "Active" or "active " is refused.
bool is_known_status(std::string_view status) {
  return status == "active" || status == "paused" || status == "ended";
}

// Columns are read by position, so the pointer list must keep the order of kSelectProfile: column
// 0 is the id, column 1 the code, and so on up to column 8, the end date. A column added to one
// without the other would put text into the wrong field.
std::expected<UserProfile, DatabaseError> read_profile(const Statement& row) {
  UserProfile profile;
  TV_ASSIGN_OR_RETURN(profile.id, row.column_int64(0));
  TV_RETURN_IF_ERROR(read_text_columns(row, 1,
                                       {&profile.user_code, &profile.display_name, &profile.real_name,
                                        &profile.kana, &profile.note, &profile.status, &profile.start_date,
                                        &profile.end_date}));
  return profile;
}

// Goes with the shorter SELECT in db_list_users, whose column 3 is the status; in kSelectProfile
// column 3 is the real name, so the two readers cannot be swapped.
std::expected<UserSummary, DatabaseError> read_summary(const Statement& row) {
  UserSummary summary;
  TV_ASSIGN_OR_RETURN(summary.id, row.column_int64(0));
  TV_RETURN_IF_ERROR(read_text_columns(
      row, 1, {&summary.user_code, &summary.display_name, &summary.status, &summary.start_date, &summary.end_date}));
  return summary;
}

// Reads a row that the change itself has just written; its absence is NotFound.
std::expected<UserProfile, UserError> read_back(Connection& db, std::int64_t id) {
  // A failed query leaves here as the family's Database case, which keeps it distinct from the
  // NotFound given for an empty result.
  TV_ASSIGN_OR_RETURN(auto found, find_active_user(db, id));
  if (!found) return std::unexpected(UserError::of(UserErrorKind::NotFound));
  return std::move(*found);
}

// Fills what the three user events have in common. before_data, after_data and reason are left for
// the caller, since each event sets a different set of them. The display name is copied in, so the
// entry keeps the name held by the profile passed here even if the user is renamed later.
AuditLogEntry user_entry(std::string event_type, std::string action, const UserProfile& user,
                         std::string summary, std::string_view version) {
  AuditLogEntry entry;
  entry.event_type = std::move(event_type);
  entry.entity_type = "user";
  entry.entity_id = user.id;
  entry.action = std::move(action);
  entry.summary = std::move(summary);
  entry.app_version = std::string(version);
  entry.user_id = user.id;
  entry.user_display_name_snapshot = user.display_name;
  return entry;
}

}  // namespace

// Returns a trimmed copy, and that copy is what gets stored. Lengths are checked after trimming,
// so surrounding white space does not count towards a limit and a display name of white space
// alone counts as empty. The status is copied untrimmed and must match as it stands.
std::expected<UserInput, UserError> validate_user_input(const UserInput& input) {
  UserInput out;
  out.display_name = trim_white_space(input.display_name);
  out.real_name = trim_white_space(input.real_name);
  out.kana = trim_white_space(input.kana);
  out.note = trim_white_space(input.note);
  out.status = input.status;
  out.start_date = trim_white_space(input.start_date);
  out.end_date = trim_white_space(input.end_date);

  // Stays null while the checks pass. The checks form one chain, so only the first failure is
  // reported, and the date order is compared only once each date is known to be blank or valid.
  // Equal start and end dates pass.
  const char* message = nullptr;
  if (out.display_name.empty()) {
    message = "表示名を入力してください。";
  } else if (count_characters(out.display_name) > 50) {
    message = "表示名は50文字以内で入力してください。";
  } else if (count_characters(out.real_name) > 50) {
    message = "本名は50文字以内で入力してください。";
  } else if (count_characters(out.kana) > 80) {
    message = "フリガナは80文字以内で入力してください。";
  } else if (count_characters(out.note) > 1000) {
    message = "備考は1000文字以内で入力してください。";
  } else if (!is_known_status(out.status)) {
    message = "利用状態を選択してください。";
  } else if (!out.start_date.empty() && !is_valid_date(out.start_date)) {
    message = "利用開始日を正しい日付で入力してください。";
  } else if (!out.end_date.empty() && !is_valid_date(out.end_date)) {
    message = "利用終了日を正しい日付で入力してください。";
  } else if (!out.start_date.empty() && !out.end_date.empty() && out.end_date < out.start_date) {
    // std::string compares by unsigned bytes, which is the order wanted here.
    message = "利用終了日は利用開始日以降の日付にしてください。";
  }
  if (message != nullptr) return std::unexpected(UserError::invalid(message));
  return out;
}

std::string user_audit_snapshot(const UserProfile& profile) {
  // nlohmann::json keeps object keys sorted, so the order of the assignments below does not affect
  // the text. That lets db_update_user compare two snapshots as plain strings.
  nlohmann::json object = nlohmann::json::object();
  object["フリガナ"] = profile.kana;
  object["メモ"] = profile.note;
  object["利用状態"] = profile.status;
  object["利用終了日"] = profile.end_date;
  object["利用者コード"] = profile.user_code;
  object["利用開始日"] = profile.start_date;
  object["表示名"] = profile.display_name;
  return snapshot_text(object);
}

std::optional<std::int64_t> parse_next_user_number(std::string_view text) { return parse_code_counter(text); }

std::expected<std::optional<std::int64_t>, DatabaseError> read_next_user_number(Connection& db) {
  TV_ASSIGN_OR_RETURN(const std::string value,
                      query_text(db, "SELECT value FROM app_settings WHERE key = 'next_user_number'"));
  // Unusable counter text is returned as a successful result holding no number; only a failed
  // query takes the error path.
  return parse_next_user_number(value);
}

std::string format_user_code(std::int64_t number) {
  std::string digits = std::to_string(number);
  // 42 has two digits, so two zeros go in front and the code is U-0042. The size check is needed
  // because the subtraction is unsigned: with five digits, 4 - 5 would wrap round to a huge count.
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return "U-" + digits;
}

std::expected<std::optional<UserProfile>, DatabaseError> find_active_user(Connection& db,
                                                                          std::int64_t id) {
  TV_ASSIGN_OR_RETURN(const auto row, query_row(db, kSelectProfile, id));
  // No matching row is a success with an empty optional, leaving the caller to decide whether that
  // is an error.
  if (!row) return std::optional<UserProfile>();
  TV_ASSIGN_OR_RETURN(UserProfile profile, read_profile(*row));
  return std::optional<UserProfile>(std::move(profile));
}

// Whether a user is active (see users.h).
constexpr std::string_view kSelectActiveUserSql =
    "SELECT id FROM users WHERE id = ?1 AND is_archived = 0";

std::expected<void, RecordError> ensure_active_user(Connection& db, std::int64_t id) {
  // A failed query returns here as a Database case, so the message below is given only when the
  // query ran and found no active user.
  TV_ASSIGN_OR_RETURN(const bool active, row_exists(db, kSelectActiveUserSql, id));
  if (!active) return std::unexpected(RecordError::invalid("利用者を選択してください。"));
  return {};
}

// A user's display name (see users.h).
constexpr std::string_view kSelectUserDisplayNameSql =
    "SELECT id, display_name FROM users WHERE id = ?1";

std::expected<std::optional<UserDisplayName>, DatabaseError> find_user_display_name(Connection& db,
                                                                                   std::int64_t id) {
  TV_ASSIGN_OR_RETURN(const auto row, query_row(db, kSelectUserDisplayNameSql, id));
  if (!row) return std::optional<UserDisplayName>();
  UserDisplayName name;
  TV_ASSIGN_OR_RETURN(name.id, row->column_int64(0));
  TV_ASSIGN_OR_RETURN(name.display_name, row->column_text(1));
  return std::optional<UserDisplayName>(std::move(name));
}

std::expected<std::vector<UserSummary>, UserError> db_list_users(const DataFolderSource& data) {
  TV_ASSIGN_OR_RETURN(auto db, open_database(data));
  // stmt is declared after db and so is destroyed before it; the statement must not outlive its
  // connection.
  TV_ASSIGN_OR_RETURN(auto stmt, db.prepare(
      "SELECT id, user_code, display_name, status, COALESCE(start_date, ''), COALESCE(end_date, '') "
      "FROM users WHERE is_archived = 0 ORDER BY user_code"));
  return collect_rows(stmt, read_summary);
}

std::expected<UserProfile, UserError> db_get_user(const DataFolderSource& data, std::int64_t id) {
  TV_ASSIGN_OR_RETURN(auto db, open_database(data));
  return read_back(db, id);
}

std::expected<UserProfile, UserError> db_create_user(const DataFolderSource& data, const UserInput& input,
                                                     const CurrentOperator& actor,
                                                     std::string_view version) {
  return audited_write(
      data, &actor, [&](Connection&) { return validate_user_input(input); },
      [&](Connection& db, const UserInput& valid) -> std::expected<Audited<UserProfile>, UserError> {
        // Read in the same transaction that later advances the counter, so the number drawn and
        // the number stored belong together.
        TV_ASSIGN_OR_RETURN(const std::optional<std::int64_t> drawn, read_next_user_number(db));
        if (!drawn) return std::unexpected(UserError::invalid(std::string(kUserCounterInvalidMessage)));
        const std::int64_t number = *drawn;
        // A code already taken fails on the unique constraint; no other number is tried.
        TV_RETURN_IF_ERROR(run_bound(
            db,
            "INSERT INTO users (user_code, display_name, real_name, kana, note, status, start_date, "
            "end_date, is_archived, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, "
            "datetime('now'), datetime('now'))",
            format_user_code(number), valid.display_name, null_if_empty(valid.real_name),
            null_if_empty(valid.kana), null_if_empty(valid.note), valid.status,
            null_if_empty(valid.start_date), null_if_empty(valid.end_date)));
        // Must be read before anything else is inserted on this connection, since SQLite reports
        // only the latest insert. The counter UPDATE below does not change it.
        const std::int64_t id = db.last_insert_rowid();
        // If 7 was drawn, the user gets U-0007 and the counter is left at "8".
        TV_RETURN_IF_ERROR(run_bound(
            db,
            "UPDATE app_settings SET value = ?1, updated_at = datetime('now') WHERE key = 'next_user_number'",
            std::to_string(number + 1)));
        // The reply and the snapshot are built from the stored row, not from the input, so they
        // include the drawn code and the id.
        TV_ASSIGN_OR_RETURN(UserProfile created, read_back(db, id));

        AuditLogEntry entry = user_entry("user.create", "create", created,
                                         "利用者 " + created.display_name + " を登録しました。", version);
        // Must come before the return below, which moves created away.
        entry.after_data = user_audit_snapshot(created);
        return Audited<UserProfile>{std::move(created), std::move(entry)};
      });
}

std::expected<UserProfile, UserError> db_update_user(const DataFolderSource& data, std::int64_t id,
                                                     const UserInput& input,
                                                     const CurrentOperator& actor,
                                                     std::string_view version) {
  return audited_write(
      data, &actor, [&](Connection&) { return validate_user_input(input); },
      [&](Connection& db, const UserInput& valid) -> std::expected<Audited<UserProfile>, UserError> {
        // Read before the UPDATE for two reasons: it ends the change with NotFound when no active
        // user has the id, and it supplies the "before" snapshot.
        TV_ASSIGN_OR_RETURN(const UserProfile old_row, read_back(db, id));
        TV_RETURN_IF_ERROR(run_bound(
            db,
            "UPDATE users SET display_name = ?1, real_name = ?2, kana = ?3, note = ?4, status = ?5, "
            "start_date = ?6, end_date = ?7, updated_at = datetime('now') WHERE id = ?8 AND is_archived = 0",
            valid.display_name, null_if_empty(valid.real_name), null_if_empty(valid.kana),
            null_if_empty(valid.note), valid.status, null_if_empty(valid.start_date),
            null_if_empty(valid.end_date), id));
        TV_ASSIGN_OR_RETURN(UserProfile new_row, read_back(db, id));

        std::string before = user_audit_snapshot(old_row);
        std::string after = user_audit_snapshot(new_row);
        // The snapshot covers neither updated_at nor the real name, so saving the same values
        // again, or changing the real name alone, updates the row but returns no entry.
        if (before == after) return Audited<UserProfile>{std::move(new_row), std::nullopt};
        AuditLogEntry entry = user_entry("user.update", "update", new_row,
                                         "利用者 " + new_row.display_name + " を変更しました。", version);
        entry.before_data = std::move(before);
        entry.after_data = std::move(after);
        return Audited<UserProfile>{std::move(new_row), std::move(entry)};
      });
}

std::expected<void, UserError> db_archive_user(const DataFolderSource& data, std::int64_t id,
                                               std::string_view reason, const CurrentOperator& actor,
                                               std::string_view version) {
  // The checked reason reaches the second callback as a mutable reference, which is why it can be
  // moved into the entry at the end.
  return audited_write(
      data, &actor, [&](Connection&) { return validate_archive_reason_for<UserError>(reason); },
      [&](Connection& db, std::string& trimmed_reason) -> std::expected<Audited<void>, UserError> {
        // The row has to be read before it is archived, because read_back sees only active users
        // and would answer NotFound afterwards.
        TV_ASSIGN_OR_RETURN(const UserProfile old_row, read_back(db, id));
        TV_RETURN_IF_ERROR(run_bound(db,
                                     "UPDATE users SET is_archived = 1, archived_at = datetime('now'), "
                                     "updated_at = datetime('now') WHERE id = ?1 AND is_archived = 0",
                                     id));
        // changes() counts the rows of the latest statement, so it must directly follow the
        // UPDATE. The is_archived = 0 condition there keeps an earlier archived_at from being
        // overwritten, and zero rows means there was no active user to archive.
        if (db.changes() == 0) return std::unexpected(UserError::of(UserErrorKind::NotFound));

        AuditLogEntry entry = user_entry("user.archive", "archive", old_row,
                                         "利用者 " + old_row.display_name + " を無効にしました。", version);
        // Only the state before archiving is recorded; after_data is not set for this event.
        entry.before_data = user_audit_snapshot(old_row);
        entry.reason = std::move(trimmed_reason);
        return Audited<void>{std::move(entry)};
      });
}

}  // namespace tv
