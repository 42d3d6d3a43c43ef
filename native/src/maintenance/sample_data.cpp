// Installation and status of the sample data set (see sample_data.h).
#include "maintenance/sample_data.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/argument_records.h"
#include "maintenance/sample_data_set.h"
#include "store/audit_log.h"
#include "store/database.h"
#include "store/support_record_input.h"
#include "store/users.h"

namespace tv {
namespace {

constexpr std::string_view kCounterInvalidMessage = "利用者コードの採番設定を確認してください。";
constexpr std::string_view kStaffMissingMessage = "サンプルデータの職員候補を確認してください。";
constexpr std::string_view kUserKeyInvalidMessage = "サンプルデータの利用者設定を確認してください。";

std::unexpected<RecordError> db_failure(DatabaseError error) {
  return std::unexpected(RecordError::db(std::move(error)));
}

std::unexpected<RecordError> invalid(std::string_view message) {
  return std::unexpected(RecordError::invalid(std::string(message)));
}

// The single integer that a COUNT query gives.
std::expected<std::int64_t, RecordError> count_rows(Connection& db, std::string_view sql) {
  auto stmt = db.prepare(sql);
  if (!stmt) return db_failure(stmt.error());
  if (auto row = stmt->step_row(); !row) return db_failure(row.error());
  auto count = stmt->column_int64(0);
  if (!count) return db_failure(count.error());
  return *count;
}

// Stores one sample user under the next code of the counter next_user_number and
// advances the counter past it; gives the new id. The counter is read and drawn from as
// the user register does; a code that is taken already fails on its uniqueness, and no
// other number is tried.
std::expected<std::int64_t, RecordError> insert_sample_user(Connection& db, const SampleUser& user) {
  auto read = db.prepare("SELECT value FROM app_settings WHERE key = 'next_user_number'");
  if (!read) return db_failure(read.error());
  if (auto row = read->step_row(); !row) return db_failure(row.error());
  auto text = read->column_text(0);
  if (!text) return db_failure(text.error());
  const std::optional<std::int64_t> number = parse_next_user_number(*text);
  if (!number) return invalid(kCounterInvalidMessage);

  auto insert = prepare_bound(
      db,
      "INSERT INTO users (user_code, display_name, real_name, kana, note, status, start_date, "
      "end_date, is_archived, archived_at, is_sample, created_at, updated_at) "
      "VALUES (?1, ?2, NULL, NULL, ?3, ?4, NULL, NULL, 0, NULL, 1, "
      "strftime('%Y-%m-%d %H:%M:%f', 'now'), strftime('%Y-%m-%d %H:%M:%f', 'now'))",
      format_user_code(*number), user.display_name, kSampleUserNote, user.status);
  if (!insert) return db_failure(insert.error());
  if (auto done = insert->run(); !done) return db_failure(done.error());
  const std::int64_t id = db.last_insert_rowid();

  // parse_next_user_number refuses the largest 64-bit value, so the sum cannot overflow.
  // The integer is stored as text by the column's affinity.
  auto advance = prepare_bound(db,
                               "UPDATE app_settings SET value = ?1, "
                               "updated_at = strftime('%Y-%m-%d %H:%M:%f', 'now') "
                               "WHERE key = 'next_user_number'",
                               *number + 1);
  if (!advance) return db_failure(advance.error());
  if (auto done = advance->run(); !done) return db_failure(done.error());
  return id;
}

// Stores the sample staff members whose codes no row holds yet. A row that holds one of
// the codes (archived or not, made by hand or by an earlier attempt) stays untouched.
// The staff counter is neither read nor moved.
std::expected<void, RecordError> insert_sample_staff(Connection& db) {
  auto insert = db.prepare(
      "INSERT INTO staff_members (staff_code, display_name, sort_order, memo, is_sample, "
      "is_archived, archived_at, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, 1, 0, NULL, datetime('now'), datetime('now')) "
      "ON CONFLICT(staff_code) DO NOTHING");
  if (!insert) return db_failure(insert.error());
  for (const SampleStaff& staff : kSampleStaff) {
    insert->reset();
    if (auto bound = bind_all(*insert, staff.staff_code, staff.display_name, staff.sort_order, kSampleStaffMemo);
        !bound) {
      return db_failure(bound.error());
    }
    if (auto done = insert->run(); !done) return db_failure(done.error());
  }
  return {};
}

// The id of the active staff member with this code; Invalid when only an archived
// member, or none, has it.
std::expected<std::int64_t, RecordError> find_sample_staff_id(Connection& db, std::string_view staff_code) {
  auto stmt = prepare_bound(db, "SELECT id FROM staff_members WHERE staff_code = ?1 AND is_archived = 0",
                            staff_code);
  if (!stmt) return db_failure(stmt.error());
  auto row = stmt->step();
  if (!row) return db_failure(row.error());
  if (!*row) return invalid(kStaffMissingMessage);
  auto id = stmt->column_int64(0);
  if (!id) return db_failure(id.error());
  return *id;
}

// The record as the form would send it, for the given user and staff member.
SupportRecordInput record_input(const SampleSupportRecord& row, std::int64_t user_id, std::int64_t staff_id) {
  SupportRecordInput input;
  input.user_id = user_id;
  input.record_date = row.record_date;
  input.attendance_code = row.attendance_code;
  input.start_time = row.start_time;
  input.end_time = row.end_time;
  input.work_content = row.work_content;
  input.condition_code = row.condition_code;
  input.mood_code = row.mood_code;
  input.person_words = row.person_words;
  input.achievements = row.achievements;
  input.difficulties = row.difficulties;
  input.staff_support = row.staff_support;
  input.next_note = row.next_note;
  input.staff_id = staff_id;
  return input;
}

// Writes the users, the staff members and the records of the set, in that order, inside
// the caller's transaction. Each record passes the same checks, lookups and duplicate
// key as one entered on the form.
std::expected<void, RecordError> write_sample_set(Connection& db) {
  std::array<std::int64_t, kSampleUsers.size()> user_ids{};
  for (std::size_t i = 0; i < kSampleUsers.size(); ++i) {
    auto id = insert_sample_user(db, kSampleUsers[i]);
    if (!id) return std::unexpected(id.error());
    user_ids[i] = *id;
  }
  if (auto staff = insert_sample_staff(db); !staff) return staff;

  for (const SampleSupportRecord& row : kSampleSupportRecords) {
    const std::optional<std::size_t> user = sample_user_index(row.user_key);
    if (!user) return invalid(kUserKeyInvalidMessage);
    auto staff_id = find_sample_staff_id(db, row.staff_code);
    if (!staff_id) return std::unexpected(staff_id.error());
    auto valid = validate_support_record_input(record_input(row, user_ids[*user], *staff_id));
    if (!valid) return std::unexpected(valid.error());
    if (auto inserted = insert_support_record(db, *valid, true); !inserted) {
      return std::unexpected(inserted.error());
    }
  }
  return {};
}

// Whether sample_data_runs records the set, on the caller's transaction.
std::expected<bool, RecordError> is_installed(Connection& db) {
  auto stmt = prepare_bound(db, "SELECT id FROM sample_data_runs WHERE sample_set_code = ?1", kSampleSetCode);
  if (!stmt) return db_failure(stmt.error());
  auto row = stmt->step();
  if (!row) return db_failure(row.error());
  return *row;
}

std::expected<void, RecordError> insert_sample_data_run(Connection& db, std::string_view set_code) {
  auto stmt = prepare_bound(db, "INSERT INTO sample_data_runs (sample_set_code) VALUES (?1)", set_code);
  if (!stmt) return db_failure(stmt.error());
  if (auto done = stmt->run(); !done) return db_failure(done.error());
  return {};
}

// The audit entry of an installation, with the counts that the status gives inside the
// transaction as its after data.
AuditLogEntry install_entry(const SampleDataStatus& status, std::string_view version) {
  nlohmann::json after = nlohmann::json::object();
  after["サンプル種類"] = status.sample_set_code;
  after["利用者"] = status.sample_user_count;
  after["支援記録"] = status.sample_record_count;

  AuditLogEntry entry;
  entry.event_type = "sample_data.install";
  entry.entity_type = "sample_data";
  entry.action = "create";
  entry.summary = "サンプルデータを投入しました。";
  entry.after_data = snapshot_text(after);
  entry.app_version = std::string(version);
  return entry;
}

}  // namespace

std::expected<SampleDataStatus, RecordError> read_sample_data_status(Connection& db) {
  SampleDataStatus status;
  status.sample_set_code = std::string(kSampleSetCode);

  auto run = prepare_bound(db, "SELECT inserted_at FROM sample_data_runs WHERE sample_set_code = ?1",
                           kSampleSetCode);
  if (!run) return db_failure(run.error());
  auto row = run->step();
  if (!row) return db_failure(row.error());
  if (*row) {
    auto inserted_at = run->column_text(0);
    if (!inserted_at) return db_failure(inserted_at.error());
    status.installed = true;
    status.inserted_at = std::move(*inserted_at);
  }

  auto users = count_rows(db, "SELECT COUNT(*) FROM users WHERE is_sample = 1 AND is_archived = 0");
  if (!users) return std::unexpected(users.error());
  auto records = count_rows(db, "SELECT COUNT(*) FROM support_records WHERE is_sample = 1 AND is_archived = 0");
  if (!records) return std::unexpected(records.error());
  status.sample_user_count = *users;
  status.sample_record_count = *records;
  return status;
}

std::expected<SampleDataStatus, RecordError> install_sample_set(const DataFolderSource& data,
                                                                const CurrentOperator& actor,
                                                                std::string_view version) {
  auto db = open_database(data);
  if (!db) return db_failure(db.error());
  // Declared after the connection, so the guard ends (rolling back whatever is still
  // open) before the connection closes.
  auto tx = Transaction::begin(*db, Transaction::Mode::Immediate);
  if (!tx) return db_failure(tx.error());

  auto installed = is_installed(*db);
  if (!installed) return std::unexpected(installed.error());
  if (*installed) {
    if (auto committed = tx->commit(); !committed) return db_failure(committed.error());
    return read_sample_data_status(*db);
  }

  if (auto written = write_sample_set(*db); !written) return std::unexpected(written.error());
  if (auto run = insert_sample_data_run(*db, kSampleSetCode); !run) return std::unexpected(run.error());
  auto status = read_sample_data_status(*db);
  if (!status) return status;
  if (auto logged = insert_audit_log(*db, actor, install_entry(*status, version)); !logged) {
    return db_failure(logged.error());
  }
  if (auto committed = tx->commit(); !committed) return db_failure(committed.error());
  return read_sample_data_status(*db);
}

}  // namespace tv
