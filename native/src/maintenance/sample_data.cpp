// Installation and status of the sample data set (see sample_data.h).
#include "maintenance/sample_data.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/argument_records.h"
#include "store/sqlite.h"
#include "maintenance/sample_data_set.h"
#include "store/audit_log.h"
#include "store/audited_write.h"
#include "store/database.h"
#include "store/support_record_input.h"
#include "store/try.h"
#include "store/users.h"

namespace tv {
namespace {

constexpr std::string_view kStaffMissingMessage = "サンプルデータの職員候補を確認してください。";
constexpr std::string_view kUserKeyInvalidMessage = "サンプルデータの利用者設定を確認してください。";

std::unexpected<RecordError> invalid(std::string_view message) {
  return std::unexpected(RecordError::invalid(std::string(message)));
}

// Stores one sample user under the next code of the counter next_user_number and
// advances the counter past it; gives the new id. The counter is read and drawn from as
// the user register does; a code that is taken already fails on its uniqueness, and no
// other number is tried.
std::expected<std::int64_t, RecordError> insert_sample_user(Connection& db, const SampleUser& user) {
  TV_ASSIGN_OR_RETURN(const std::optional<std::int64_t> number, read_next_user_number(db));
  if (!number) return invalid(kUserCounterInvalidMessage);

  TV_RETURN_IF_ERROR(run_bound(
      db,
      "INSERT INTO users (user_code, display_name, real_name, kana, note, status, start_date, "
      "end_date, is_archived, archived_at, is_sample, created_at, updated_at) "
      "VALUES (?1, ?2, NULL, NULL, ?3, ?4, NULL, NULL, 0, NULL, 1, "
      "strftime('%Y-%m-%d %H:%M:%f', 'now'), strftime('%Y-%m-%d %H:%M:%f', 'now'))",
      format_user_code(*number), user.display_name, kSampleUserNote, user.status));
  const std::int64_t id = db.last_insert_rowid();

  // parse_next_user_number refuses the largest 64-bit value, so the sum cannot overflow.
  // The integer is stored as text by the column's affinity.
  TV_RETURN_IF_ERROR(run_bound(db,
                               "UPDATE app_settings SET value = ?1, "
                               "updated_at = strftime('%Y-%m-%d %H:%M:%f', 'now') "
                               "WHERE key = 'next_user_number'",
                               *number + 1));
  return id;
}

// Stores the sample staff members whose codes no row holds yet. A row that holds one of
// the codes (archived or not, made by hand or by an earlier attempt) stays untouched.
// The staff counter is neither read nor moved.
std::expected<void, RecordError> insert_sample_staff(Connection& db) {
  TV_ASSIGN_OR_RETURN(auto insert, db.prepare(
      "INSERT INTO staff_members (staff_code, display_name, sort_order, memo, is_sample, "
      "is_archived, archived_at, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, 1, 0, NULL, datetime('now'), datetime('now')) "
      "ON CONFLICT(staff_code) DO NOTHING"));
  for (const SampleStaff& staff : kSampleStaff) {
    insert.reset();
    TV_RETURN_IF_ERROR(bind_all(insert, staff.staff_code, staff.display_name, staff.sort_order, kSampleStaffMemo));
    TV_RETURN_IF_ERROR(insert.run());
  }
  return {};
}

// The id of the active staff member with this code; Invalid when only an archived
// member, or none, has it.
std::expected<std::int64_t, RecordError> find_sample_staff_id(Connection& db, std::string_view staff_code) {
  TV_ASSIGN_OR_RETURN(auto stmt, prepare_bound(db, "SELECT id FROM staff_members WHERE staff_code = ?1 AND is_archived = 0",
                                               staff_code));
  TV_ASSIGN_OR_RETURN(const bool has_row, stmt.step());
  if (!has_row) return invalid(kStaffMissingMessage);
  TV_ASSIGN_OR_RETURN(const std::int64_t id, stmt.column_int64(0));
  return id;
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
    TV_ASSIGN_OR_RETURN(user_ids[i], insert_sample_user(db, kSampleUsers[i]));
  }
  TV_RETURN_IF_ERROR(insert_sample_staff(db));

  for (const SampleSupportRecord& row : kSampleSupportRecords) {
    const std::optional<std::size_t> user = sample_user_index(row.user_key);
    if (!user) return invalid(kUserKeyInvalidMessage);
    TV_ASSIGN_OR_RETURN(const std::int64_t staff_id, find_sample_staff_id(db, row.staff_code));
    TV_ASSIGN_OR_RETURN(const SupportRecordInput valid,
                        validate_support_record_input(record_input(row, user_ids[*user], staff_id)));
    TV_RETURN_IF_ERROR(insert_support_record(db, valid, true));
  }
  return {};
}

// Whether sample_data_runs records the set, on the caller's transaction.
std::expected<bool, RecordError> is_installed(Connection& db) {
  TV_ASSIGN_OR_RETURN(auto stmt,
                      prepare_bound(db, "SELECT id FROM sample_data_runs WHERE sample_set_code = ?1", kSampleSetCode));
  TV_ASSIGN_OR_RETURN(const bool has_row, stmt.step());
  return has_row;
}

std::expected<void, RecordError> insert_sample_data_run(Connection& db, std::string_view set_code) {
  TV_RETURN_IF_ERROR(run_bound(db, "INSERT INTO sample_data_runs (sample_set_code) VALUES (?1)", set_code));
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
  TV_ASSIGN_OR_RETURN(auto inserted_at,
                      query_optional_text(db, "SELECT inserted_at FROM sample_data_runs WHERE sample_set_code = ?1",
                                          kSampleSetCode));
  if (inserted_at) {
    status.installed = true;
    status.inserted_at = std::move(*inserted_at);
  }
  TV_ASSIGN_OR_RETURN(status.sample_user_count,
                      query_int64(db, "SELECT COUNT(*) FROM users WHERE is_sample = 1 AND is_archived = 0"));
  TV_ASSIGN_OR_RETURN(status.sample_record_count,
                      query_int64(db, "SELECT COUNT(*) FROM support_records WHERE is_sample = 1 AND is_archived = 0"));
  return status;
}

std::expected<SampleDataStatus, RecordError> install_sample_set(const DataFolderSource& data,
                                                                const CurrentOperator& actor,
                                                                std::string_view version) {
  TV_ASSIGN_OR_RETURN(auto db, open_database(data));
  TV_RETURN_IF_ERROR(audited_transaction(db, &actor, [&](Connection& c) -> std::expected<Audited<void>, RecordError> {
    // Installed already: the transaction commits nothing new and no entry is written.
    TV_ASSIGN_OR_RETURN(const bool installed, is_installed(c));
    if (installed) return Audited<void>{};
    TV_RETURN_IF_ERROR(write_sample_set(c));
    TV_RETURN_IF_ERROR(insert_sample_data_run(c, kSampleSetCode));
    TV_ASSIGN_OR_RETURN(const SampleDataStatus status, read_sample_data_status(c));
    return Audited<void>{install_entry(status, version)};
  }));
  return read_sample_data_status(db);
}

}  // namespace tv
