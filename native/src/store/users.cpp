// The user register (see users.h).
#include "store/users.h"

#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "store/archive_reason.h"
#include "store/audit_log.h"
#include "store/database.h"
#include "store/dates.h"
#include "base/decimal.h"
#include "base/text.h"

namespace tv {

// Steps defined further down, used above them.
std::expected<std::optional<UserProfile>, DatabaseError> find_active_user(Connection& db, std::int64_t id);

namespace {

constexpr std::string_view kCounterInvalidMessage = "利用者コードの採番設定を確認してください。";

constexpr std::string_view kSelectProfile =
    "SELECT id, user_code, display_name, COALESCE(real_name, ''), COALESCE(kana, ''), "
    "COALESCE(note, ''), status, COALESCE(start_date, ''), COALESCE(end_date, '') "
    "FROM users WHERE id = ?1 AND is_archived = 0";

bool is_known_status(std::string_view status) {
  return status == "active" || status == "paused" || status == "ended";
}

// Reads the text columns [first, first + N) of the current row into the given fields.
template <std::size_t N>
std::expected<void, DatabaseError> read_texts(const Statement& row, int first,
                                              std::string* const (&fields)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    auto value = row.column_text(first + static_cast<int>(i));
    if (!value) return std::unexpected(value.error());
    *fields[i] = std::move(*value);
  }
  return {};
}

std::expected<UserProfile, DatabaseError> read_profile(const Statement& row) {
  UserProfile profile;
  auto id = row.column_int64(0);
  if (!id) return std::unexpected(id.error());
  profile.id = *id;
  std::string* const fields[] = {&profile.user_code, &profile.display_name, &profile.real_name,
                                 &profile.kana,      &profile.note,         &profile.status,
                                 &profile.start_date, &profile.end_date};
  if (auto read = read_texts(row, 1, fields); !read) return std::unexpected(read.error());
  return profile;
}

std::expected<UserSummary, DatabaseError> read_summary(const Statement& row) {
  UserSummary summary;
  auto id = row.column_int64(0);
  if (!id) return std::unexpected(id.error());
  summary.id = *id;
  std::string* const fields[] = {&summary.user_code, &summary.display_name, &summary.status,
                                 &summary.start_date, &summary.end_date};
  if (auto read = read_texts(row, 1, fields); !read) return std::unexpected(read.error());
  return summary;
}

// Reads a row that the change itself has just written; its absence is NotFound.
std::expected<UserProfile, UserError> read_back(Connection& db, std::int64_t id) {
  auto found = find_active_user(db, id);
  if (!found) return std::unexpected(UserError::db(found.error()));
  if (!*found) return std::unexpected(UserError::of(UserErrorKind::NotFound));
  return std::move(**found);
}

// Draws the number of the next user code from the counter, inside the caller's
// transaction. A missing row is a database failure (no row where one must be).
std::expected<std::int64_t, UserError> read_next_user_number(Connection& db) {
  auto stmt = db.prepare("SELECT value FROM app_settings WHERE key = 'next_user_number'");
  if (!stmt) return std::unexpected(UserError::db(stmt.error()));
  if (auto row = stmt->step_row(); !row) return std::unexpected(UserError::db(row.error()));
  auto value = stmt->column_text(0);
  if (!value) return std::unexpected(UserError::db(value.error()));
  auto number = parse_next_user_number(*value);
  if (!number) return std::unexpected(UserError::invalid(std::string(kCounterInvalidMessage)));
  return *number;
}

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

// The input with display name, real name, kana, note and both dates trimmed of
// White_Space and the status exactly as given; or Invalid with the message of the first
// failing check, in a fixed order (display name, its length, real name, kana, note,
// status, start date, end date, the order of the two dates).
std::expected<UserInput, UserError> validate_user_input(const UserInput& input) {
  UserInput out;
  out.display_name = trim_white_space(input.display_name);
  out.real_name = trim_white_space(input.real_name);
  out.kana = trim_white_space(input.kana);
  out.note = trim_white_space(input.note);
  out.status = input.status;
  out.start_date = trim_white_space(input.start_date);
  out.end_date = trim_white_space(input.end_date);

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

std::optional<std::int64_t> parse_next_user_number(std::string_view text) {
  const auto value = parse_decimal_int64(text, DecimalSign::PlusOrMinus);
  if (!value || *value < 1 || *value == std::numeric_limits<std::int64_t>::max()) return std::nullopt;
  return value;
}

std::string format_user_code(std::int64_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return "U-" + digits;
}

// The active user with this id on the caller's connection; none for an unknown or
// archived one. Writes nothing.
std::expected<std::optional<UserProfile>, DatabaseError> find_active_user(Connection& db,
                                                                          std::int64_t id) {
  auto stmt = prepare_bound(db, kSelectProfile, id);
  if (!stmt) return std::unexpected(stmt.error());
  auto has_row = stmt->step();
  if (!has_row) return std::unexpected(has_row.error());
  if (!*has_row) return std::optional<UserProfile>();
  auto profile = read_profile(*stmt);
  if (!profile) return std::unexpected(profile.error());
  return std::optional<UserProfile>(std::move(*profile));
}

// Whether a user is active (see users.h).
constexpr std::string_view kSelectActiveUserSql =
    "SELECT id FROM users WHERE id = ?1 AND is_archived = 0";

std::expected<void, RecordError> ensure_active_user(Connection& db, std::int64_t id) {
  auto stmt = prepare_bound(db, kSelectActiveUserSql, id);
  if (!stmt) return std::unexpected(RecordError::db(stmt.error()));
  auto has_row = stmt->step();
  if (!has_row) return std::unexpected(RecordError::db(has_row.error()));
  if (!*has_row) return std::unexpected(RecordError::invalid("利用者を選択してください。"));
  return {};
}

// A user's display name (see users.h).
constexpr std::string_view kSelectUserDisplayNameSql =
    "SELECT id, display_name FROM users WHERE id = ?1";

std::expected<std::optional<UserDisplayName>, DatabaseError> find_user_display_name(Connection& db,
                                                                                   std::int64_t id) {
  auto stmt = prepare_bound(db, kSelectUserDisplayNameSql, id);
  if (!stmt) return std::unexpected(stmt.error());
  auto has_row = stmt->step();
  if (!has_row) return std::unexpected(has_row.error());
  if (!*has_row) return std::optional<UserDisplayName>();
  UserDisplayName name;
  auto found_id = stmt->column_int64(0);
  if (!found_id) return std::unexpected(found_id.error());
  name.id = *found_id;
  auto display_name = stmt->column_text(1);
  if (!display_name) return std::unexpected(display_name.error());
  name.display_name = std::move(*display_name);
  return std::optional<UserDisplayName>(std::move(name));
}

std::expected<std::vector<UserSummary>, UserError> db_list_users(const DataFolderSource& data) {
  auto db = open_database(data);
  if (!db) return std::unexpected(UserError::db(db.error()));
  auto stmt = db->prepare(
      "SELECT id, user_code, display_name, status, COALESCE(start_date, ''), COALESCE(end_date, '') "
      "FROM users WHERE is_archived = 0 ORDER BY user_code");
  if (!stmt) return std::unexpected(UserError::db(stmt.error()));
  std::vector<UserSummary> users;
  while (true) {
    auto has_row = stmt->step();
    if (!has_row) return std::unexpected(UserError::db(has_row.error()));
    if (!*has_row) break;
    auto summary = read_summary(*stmt);
    if (!summary) return std::unexpected(UserError::db(summary.error()));
    users.push_back(std::move(*summary));
  }
  return users;
}

std::expected<UserProfile, UserError> db_get_user(const DataFolderSource& data, std::int64_t id) {
  auto db = open_database(data);
  if (!db) return std::unexpected(UserError::db(db.error()));
  return read_back(*db, id);
}

std::expected<UserProfile, UserError> db_create_user(const DataFolderSource& data, const UserInput& input,
                                                     const CurrentOperator& actor,
                                                     std::string_view version) {
  auto db = open_database(data);
  if (!db) return std::unexpected(UserError::db(db.error()));
  auto valid = validate_user_input(input);
  if (!valid) return std::unexpected(valid.error());
  auto tx = Transaction::begin(*db, Transaction::Mode::Immediate);
  if (!tx) return std::unexpected(UserError::db(tx.error()));

  auto number = read_next_user_number(*db);
  if (!number) return std::unexpected(number.error());
  const std::string code = format_user_code(*number);

  // A code already taken fails on the unique constraint; no other number is tried.
  auto insert = prepare_bound(
      *db,
      "INSERT INTO users (user_code, display_name, real_name, kana, note, status, start_date, "
      "end_date, is_archived, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, "
      "datetime('now'), datetime('now'))",
      code, valid->display_name, null_if_empty(valid->real_name), null_if_empty(valid->kana),
      null_if_empty(valid->note), valid->status, null_if_empty(valid->start_date),
      null_if_empty(valid->end_date));
  if (!insert) return std::unexpected(UserError::db(insert.error()));
  if (auto done = insert->run(); !done) return std::unexpected(UserError::db(done.error()));
  const std::int64_t id = db->last_insert_rowid();

  auto advance = prepare_bound(
      *db,
      "UPDATE app_settings SET value = ?1, updated_at = datetime('now') WHERE key = 'next_user_number'",
      std::to_string(*number + 1));
  if (!advance) return std::unexpected(UserError::db(advance.error()));
  if (auto done = advance->run(); !done) return std::unexpected(UserError::db(done.error()));

  auto created = read_back(*db, id);
  if (!created) return created;

  AuditLogEntry entry = user_entry("user.create", "create", *created,
                                   "利用者 " + created->display_name + " を登録しました。", version);
  entry.after_data = user_audit_snapshot(*created);
  if (auto logged = insert_audit_log(*db, actor, entry); !logged) {
    return std::unexpected(UserError::db(logged.error()));
  }
  if (auto committed = tx->commit(); !committed) return std::unexpected(UserError::db(committed.error()));
  return created;
}

std::expected<UserProfile, UserError> db_update_user(const DataFolderSource& data, std::int64_t id,
                                                     const UserInput& input,
                                                     const CurrentOperator& actor,
                                                     std::string_view version) {
  auto db = open_database(data);
  if (!db) return std::unexpected(UserError::db(db.error()));
  auto valid = validate_user_input(input);
  if (!valid) return std::unexpected(valid.error());
  auto tx = Transaction::begin(*db, Transaction::Mode::Immediate);
  if (!tx) return std::unexpected(UserError::db(tx.error()));

  auto old_row = read_back(*db, id);
  if (!old_row) return old_row;

  auto update = prepare_bound(
      *db,
      "UPDATE users SET display_name = ?1, real_name = ?2, kana = ?3, note = ?4, status = ?5, "
      "start_date = ?6, end_date = ?7, updated_at = datetime('now') WHERE id = ?8 AND is_archived = 0",
      valid->display_name, null_if_empty(valid->real_name), null_if_empty(valid->kana),
      null_if_empty(valid->note), valid->status, null_if_empty(valid->start_date),
      null_if_empty(valid->end_date), id);
  if (!update) return std::unexpected(UserError::db(update.error()));
  if (auto done = update->run(); !done) return std::unexpected(UserError::db(done.error()));

  auto new_row = read_back(*db, id);
  if (!new_row) return new_row;

  std::string before = user_audit_snapshot(*old_row);
  std::string after = user_audit_snapshot(*new_row);
  if (before != after) {
    AuditLogEntry entry = user_entry("user.update", "update", *new_row,
                                     "利用者 " + new_row->display_name + " を変更しました。", version);
    entry.before_data = std::move(before);
    entry.after_data = std::move(after);
    if (auto logged = insert_audit_log(*db, actor, entry); !logged) {
      return std::unexpected(UserError::db(logged.error()));
    }
  }
  if (auto committed = tx->commit(); !committed) return std::unexpected(UserError::db(committed.error()));
  return new_row;
}

std::expected<void, UserError> db_archive_user(const DataFolderSource& data, std::int64_t id,
                                               std::string_view reason, const CurrentOperator& actor,
                                               std::string_view version) {
  auto db = open_database(data);
  if (!db) return std::unexpected(UserError::db(db.error()));
  auto trimmed_reason = validate_archive_reason(reason);
  if (!trimmed_reason) return std::unexpected(UserError::invalid(std::move(trimmed_reason.error())));
  auto tx = Transaction::begin(*db, Transaction::Mode::Immediate);
  if (!tx) return std::unexpected(UserError::db(tx.error()));

  auto old_row = read_back(*db, id);
  if (!old_row) return std::unexpected(old_row.error());

  auto archive = prepare_bound(*db,
                               "UPDATE users SET is_archived = 1, archived_at = datetime('now'), "
                               "updated_at = datetime('now') WHERE id = ?1 AND is_archived = 0",
                               id);
  if (!archive) return std::unexpected(UserError::db(archive.error()));
  if (auto done = archive->run(); !done) return std::unexpected(UserError::db(done.error()));
  if (db->changes() == 0) return std::unexpected(UserError::of(UserErrorKind::NotFound));

  AuditLogEntry entry = user_entry("user.archive", "archive", *old_row,
                                   "利用者 " + old_row->display_name + " を無効にしました。", version);
  entry.before_data = user_audit_snapshot(*old_row);
  entry.reason = std::move(*trimmed_reason);
  if (auto logged = insert_audit_log(*db, actor, entry); !logged) {
    return std::unexpected(UserError::db(logged.error()));
  }
  if (auto committed = tx->commit(); !committed) return std::unexpected(UserError::db(committed.error()));
  return {};
}

}  // namespace tv
