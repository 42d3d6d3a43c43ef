// The result records of the command interface and their JSON form. Each record's fields
// are declared in the order its keys are written; write_json writes every key, an absent
// optional value as null and an empty text as "", straight into the text of the reply,
// and reply_text gives that compact UTF-8 text, handed to the shell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "store/database.h"
#include "commands/auth_state.h"

namespace tv {

// What the page knows of the lock state.
struct AuthStateView {
  bool password_configured = false;
  bool authenticated = false;
  std::uint64_t wait_seconds = 0;
  std::int64_t auto_lock_minutes = 0;
  std::string password_updated_at;
  bool db_encryption = false;
  bool backup_encryption = false;
  bool external_network = false;
  std::optional<CurrentOperator> current_operator;
};

// The application information shown in the settings and the usage notice.
struct AppInfo {
  std::string app_name;
  std::string version;
  bool trial = false;
  bool external_network = false;
  std::string storage_label;
  bool password_protection = false;
  bool encryption = false;
  bool trial_notice_acknowledged = false;
};

// One row of the user list.
struct UserSummary {
  std::int64_t id = 0;
  std::string user_code;
  std::string display_name;
  std::string status;
  std::string start_date;
  std::string end_date;
};

// One user in full.
struct UserProfile {
  std::int64_t id = 0;
  std::string user_code;
  std::string display_name;
  std::string real_name;
  std::string kana;
  std::string note;
  std::string status;
  std::string start_date;
  std::string end_date;
};

// One staff member in full.
struct StaffMember {
  std::int64_t id = 0;
  std::string staff_code;
  std::string display_name;
  std::int64_t sort_order = 0;
  std::string memo;
  bool is_archived = false;
  std::string created_at;
  std::string updated_at;
};

// An active staff member as a choice in a list.
struct StaffOption {
  std::int64_t id = 0;
  std::string staff_code;
  std::string display_name;
};

// One active option of a choice list.
struct ChoiceOption {
  std::string category;
  std::string code;
  std::string label;
  std::int64_t sort_order = 0;
};

// One row of the support-record list.
struct SupportRecordSummary {
  std::int64_t id = 0;
  std::string record_date;
  std::string user_code;
  std::string user_display_name;
  std::string attendance_label;
  std::string start_time;
  std::string end_time;
  std::string condition_label;
  std::string mood_label;
  std::string staff_name_snapshot;
  std::string updated_at;
};

// One support record in full.
struct SupportRecordDetail {
  std::int64_t id = 0;
  std::int64_t user_id = 0;
  std::string record_date;
  std::string attendance_code;
  std::string start_time;
  std::string end_time;
  std::string work_content;
  std::string condition_code;
  std::string mood_code;
  std::string person_words;
  std::string achievements;
  std::string difficulties;
  std::string staff_support;
  std::string next_note;
  std::int64_t staff_id = 0;
  std::string staff_name_snapshot;
  std::string created_at;
  std::string updated_at;
};

// A stored record that looks like the one being entered.
struct DuplicateCandidate {
  std::int64_t id = 0;
  std::string record_date;
  std::string user_code;
  std::string user_display_name;
  std::string attendance_label;
  std::string staff_name_snapshot;
  std::string updated_at;
};

// The outcome of a CSV export: "exported", "cancelled" or "empty".
struct CsvExportResult {
  std::string status;
  std::uint64_t exported_count = 0;
  std::optional<std::string> file_name;
};

// One row of the audit-log list.
struct AuditLogSummary {
  std::int64_t id = 0;
  std::string occurred_at;
  std::string actor_staff_name_snapshot;
  std::string entity_type;
  std::optional<std::int64_t> entity_id;
  std::string action;
  std::string summary;
  std::string user_display_name_snapshot;
};

// One audit entry in full.
struct AuditLogDetail {
  std::int64_t id = 0;
  std::string occurred_at;
  std::string actor_staff_name_snapshot;
  std::string entity_type;
  std::optional<std::int64_t> entity_id;
  std::string action;
  std::string summary;
  std::string before_data;
  std::string after_data;
  std::string reason;
  std::string record_date;
  std::string user_display_name_snapshot;
  std::string app_version;
};

// Where the data lies and when it was last backed up.
struct BackupStatus {
  std::string database_folder_label;
  std::string database_folder_path;
  std::string last_backup_at;
};

// What a chosen backup file holds.
struct BackupInfo {
  std::string file_name;
  std::string created_at;
  std::string app_version;
  std::int64_t schema_version = 0;
  std::int64_t user_count = 0;
  std::int64_t support_record_count = 0;
  std::int64_t staff_count = 0;
  bool contains_sample_data = false;
};

// The outcome of making a backup: "created" or "cancelled".
struct BackupCreateResult {
  std::string status;
  std::optional<std::string> file_name;
  std::optional<std::string> created_at;
};

// The outcome of choosing a backup to restore: "selected" or "cancelled".
struct BackupInspectResult {
  std::string status;
  std::optional<std::string> token;
  std::optional<BackupInfo> info;
};

// The outcome of a restore.
struct BackupRestoreResult {
  std::string restored_at;
  std::string auto_backup_file_name;
};

// Whether the sample data set is installed, and how much of it is left.
struct SampleDataStatus {
  std::string sample_set_code;
  bool installed = false;
  std::int64_t sample_user_count = 0;
  std::int64_t sample_record_count = 0;
  std::optional<std::string> inserted_at;
};

// Each record as a JSON object with its keys in declaration order, written to `out`.
void write_json(JsonWriter& out, const CurrentOperator& value);
void write_json(JsonWriter& out, const AuthStateView& value);
void write_json(JsonWriter& out, const AppInfo& value);
void write_json(JsonWriter& out, const DatabaseStatus& value);
void write_json(JsonWriter& out, const UserSummary& value);
void write_json(JsonWriter& out, const UserProfile& value);
void write_json(JsonWriter& out, const StaffMember& value);
void write_json(JsonWriter& out, const StaffOption& value);
void write_json(JsonWriter& out, const ChoiceOption& value);
void write_json(JsonWriter& out, const SupportRecordSummary& value);
void write_json(JsonWriter& out, const SupportRecordDetail& value);
void write_json(JsonWriter& out, const DuplicateCandidate& value);
void write_json(JsonWriter& out, const CsvExportResult& value);
void write_json(JsonWriter& out, const AuditLogSummary& value);
void write_json(JsonWriter& out, const AuditLogDetail& value);
void write_json(JsonWriter& out, const BackupStatus& value);
void write_json(JsonWriter& out, const BackupInfo& value);
void write_json(JsonWriter& out, const BackupCreateResult& value);
void write_json(JsonWriter& out, const BackupInspectResult& value);
void write_json(JsonWriter& out, const BackupRestoreResult& value);
void write_json(JsonWriter& out, const SampleDataStatus& value);

// The values inside records, and the bare replies (a count, null).
inline void write_json(JsonWriter& out, std::nullptr_t) { out.null(); }
inline void write_json(JsonWriter& out, bool value) { out.boolean(value); }
inline void write_json(JsonWriter& out, std::int64_t value) { out.number(value); }
inline void write_json(JsonWriter& out, std::uint64_t value) { out.number(value); }
inline void write_json(JsonWriter& out, const std::string& text) { out.string(text); }

// An optional value: the value itself, or null when absent.
template <class T>
void write_json(JsonWriter& out, const std::optional<T>& value) {
  if (value) {
    write_json(out, *value);
  } else {
    out.null();
  }
}

// A list: the rows in the order given; an empty list is []. Once the first row is
// written, room is made for the others at a quarter more than its size each (up to
// 256 MiB, in case the first row is an outlier), so that the text of a long list is not
// copied each time it outgrows its buffer.
template <class T>
void write_json(JsonWriter& out, const std::vector<T>& rows) {
  constexpr std::size_t kMostRoomAhead = std::size_t{256} << 20;
  out.begin_array();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t before = out.text().size();
    write_json(out, rows[i]);
    if (i == 0 && rows.size() > 1) {
      const std::size_t row_bytes = out.text().size() - before + 1;
      const std::size_t rows_left = rows.size() - 1;
      const std::size_t per_row = row_bytes + row_bytes / 4;
      out.reserve_more(per_row > kMostRoomAhead / rows_left ? kMostRoomAhead : rows_left * per_row + 1);
    }
  }
  out.end_array();
}

// The compact UTF-8 text of a reply: a record, a list, a count or null. Text is never
// refused: invalid UTF-8 (text read from a foreign database) is written as U+FFFD.
template <class T>
std::string reply_text(const T& value) {
  JsonWriter out;
  write_json(out, value);
  return out.take();
}

}  // namespace tv
