// The JSON form of the result records, written straight into the reply's text. Each
// function writes its record's keys in the record's field order.
#include "commands/reply_json.h"

namespace tv {
namespace {

// One member of an object: its key, then its value.
template <class T>
void put(JsonWriter& out, JsonKey key, const T& value) {
  // The key has to come directly before its value, as the writer appends to the text in call
  // order. No comma is written here, so separating the members is left to the JsonWriter.
  out.key(key);
  // The overload is chosen by the static type of the field, which is how one put serves texts,
  // numbers, flags, optionals, lists and nested records. Pass fields of the exact types: a plain
  // int is ambiguous between the bool and the two 64-bit overloads, and a string literal would
  // convert to bool and be written as a boolean, not as text.
  write_json(out, value);
}

}  // namespace

// The braces are opened and closed within the function, so the object is complete on return. That
// lets it stand alone as a reply or be written as a member's value inside another record.
void write_json(JsonWriter& out, const CurrentOperator& value) {
  out.begin_object();
  put(out, "staffId", value.staff_id);
  put(out, "staffNameSnapshot", value.staff_name_snapshot);
  out.end_object();
}

void write_json(JsonWriter& out, const AuthStateView& value) {
  out.begin_object();
  put(out, "passwordConfigured", value.password_configured);
  put(out, "authenticated", value.authenticated);
  // This count is unsigned while the next field is signed. Each has its own overload, so neither
  // is converted to the other's type and a value above the signed range keeps its magnitude.
  put(out, "waitSeconds", value.wait_seconds);
  put(out, "autoLockMinutes", value.auto_lock_minutes);
  put(out, "passwordUpdatedAt", value.password_updated_at);
  put(out, "dbEncryption", value.db_encryption);
  put(out, "backupEncryption", value.backup_encryption);
  put(out, "externalNetwork", value.external_network);
  // An optional goes to the template that writes null when it is empty and otherwise calls
  // write_json for the contained record. The nested object therefore lands right after this key,
  // while the outer object is still open.
  put(out, "currentOperator", value.current_operator);
  out.end_object();
}

// Keys and values are paired only by these lines. Several neighbouring fields share a type, so two
// swapped bool arguments would still compile and put the wrong value under a key.
void write_json(JsonWriter& out, const AppInfo& value) {
  out.begin_object();
  put(out, "appName", value.app_name);
  put(out, "version", value.version);
  put(out, "trial", value.trial);
  put(out, "externalNetwork", value.external_network);
  put(out, "storageLabel", value.storage_label);
  put(out, "passwordProtection", value.password_protection);
  put(out, "encryption", value.encryption);
  put(out, "trialNoticeAcknowledged", value.trial_notice_acknowledged);
  out.end_object();
}

void write_json(JsonWriter& out, const DatabaseStatus& value) {
  out.begin_object();
  put(out, "initialized", value.initialized);
  put(out, "databaseFileName", value.database_file_name);
  put(out, "databaseFolderLabel", value.database_folder_label);
  put(out, "databaseFolderPath", value.database_folder_path);
  // The list overload writes the names in their stored order, and [] when there are none. It also
  // reserves room after the first row: if that is "staff", 7 bytes with its quotes, one more is
  // added to make 8, a quarter more gives 10, and with three names left 3 * 10 + 1 = 31 bytes are
  // asked for.
  put(out, "tables", value.tables);
  put(out, "staffCount", value.staff_count);
  put(out, "choiceCount", value.choice_count);
  out.end_object();
}

// When users are written as a list, this runs once for each row, and the size of the first row's
// text sets how much room is reserved for the rest.
void write_json(JsonWriter& out, const UserSummary& value) {
  out.begin_object();
  put(out, "id", value.id);
  put(out, "userCode", value.user_code);
  put(out, "displayName", value.display_name);
  put(out, "status", value.status);
  put(out, "startDate", value.start_date);
  put(out, "endDate", value.end_date);
  out.end_object();
}

void write_json(JsonWriter& out, const UserProfile& value) {
  out.begin_object();
  put(out, "id", value.id);
  put(out, "userCode", value.user_code);
  put(out, "displayName", value.display_name);
  put(out, "realName", value.real_name);
  put(out, "kana", value.kana);
  // A free text such as this goes through the string overload like the short ones. An empty note
  // is still written, as "", so the number of keys is the same for each user.
  put(out, "note", value.note);
  put(out, "status", value.status);
  put(out, "startDate", value.start_date);
  put(out, "endDate", value.end_date);
  out.end_object();
}

void write_json(JsonWriter& out, const StaffMember& value) {
  out.begin_object();
  put(out, "id", value.id);
  put(out, "staffCode", value.staff_code);
  put(out, "displayName", value.display_name);
  put(out, "sortOrder", value.sort_order);
  put(out, "memo", value.memo);
  // The flag takes the bool overload and comes out as true or false, not as 1 or 0.
  put(out, "isArchived", value.is_archived);
  put(out, "createdAt", value.created_at);
  put(out, "updatedAt", value.updated_at);
  out.end_object();
}

// A member with id 1, code S1 and name A gives {"id":1,"staffCode":"S1","displayName":"A"}.
void write_json(JsonWriter& out, const StaffOption& value) {
  out.begin_object();
  put(out, "id", value.id);
  put(out, "staffCode", value.staff_code);
  put(out, "displayName", value.display_name);
  out.end_object();
}

void write_json(JsonWriter& out, const ChoiceOption& value) {
  out.begin_object();
  put(out, "category", value.category);
  put(out, "code", value.code);
  put(out, "label", value.label);
  put(out, "sortOrder", value.sort_order);
  out.end_object();
}

// The keys go out in the order of these calls, because text already appended is not rearranged.
// Moving a line changes the bytes of the reply, so keep the sequence in step with the struct.
void write_json(JsonWriter& out, const SupportRecordSummary& value) {
  out.begin_object();
  put(out, "id", value.id);
  put(out, "recordDate", value.record_date);
  put(out, "userCode", value.user_code);
  put(out, "userDisplayName", value.user_display_name);
  put(out, "attendanceLabel", value.attendance_label);
  put(out, "startTime", value.start_time);
  put(out, "endTime", value.end_time);
  put(out, "conditionLabel", value.condition_label);
  put(out, "moodLabel", value.mood_label);
  put(out, "staffNameSnapshot", value.staff_name_snapshot);
  put(out, "updatedAt", value.updated_at);
  out.end_object();
}

// Unlike the list row above, this form carries userId and staffId and gives attendance, condition
// and mood as codes. Turning a code into its label is left to the reader.
void write_json(JsonWriter& out, const SupportRecordDetail& value) {
  out.begin_object();
  put(out, "id", value.id);
  put(out, "userId", value.user_id);
  put(out, "recordDate", value.record_date);
  put(out, "attendanceCode", value.attendance_code);
  put(out, "startTime", value.start_time);
  put(out, "endTime", value.end_time);
  put(out, "workContent", value.work_content);
  put(out, "conditionCode", value.condition_code);
  put(out, "moodCode", value.mood_code);
  put(out, "personWords", value.person_words);
  put(out, "achievements", value.achievements);
  put(out, "difficulties", value.difficulties);
  put(out, "staffSupport", value.staff_support);
  put(out, "nextNote", value.next_note);
  put(out, "staffId", value.staff_id);
  put(out, "staffNameSnapshot", value.staff_name_snapshot);
  put(out, "createdAt", value.created_at);
  put(out, "updatedAt", value.updated_at);
  out.end_object();
}

// This is a form of its own, not a call to the SupportRecordSummary one, so a key renamed there
// has to be renamed here as well if the two are to stay alike.
void write_json(JsonWriter& out, const DuplicateCandidate& value) {
  out.begin_object();
  put(out, "id", value.id);
  put(out, "recordDate", value.record_date);
  put(out, "userCode", value.user_code);
  put(out, "userDisplayName", value.user_display_name);
  put(out, "attendanceLabel", value.attendance_label);
  put(out, "staffNameSnapshot", value.staff_name_snapshot);
  put(out, "updatedAt", value.updated_at);
  out.end_object();
}

void write_json(JsonWriter& out, const CsvExportResult& value) {
  out.begin_object();
  put(out, "status", value.status);
  put(out, "exportedCount", value.exported_count);
  // The optional is passed whole, without a test here; its overload writes null when there is no
  // name, so the key is present whatever the status.
  put(out, "fileName", value.file_name);
  out.end_object();
}

void write_json(JsonWriter& out, const AuditLogSummary& value) {
  out.begin_object();
  put(out, "id", value.id);
  put(out, "occurredAt", value.occurred_at);
  put(out, "actorStaffNameSnapshot", value.actor_staff_name_snapshot);
  put(out, "entityType", value.entity_type);
  // The contained id is a signed 64-bit integer and is written as a number without quotes. A
  // reader that holds numbers as doubles is exact only up to 2^53.
  put(out, "entityId", value.entity_id);
  put(out, "action", value.action);
  put(out, "summary", value.summary);
  put(out, "userDisplayNameSnapshot", value.user_display_name_snapshot);
  out.end_object();
}

void write_json(JsonWriter& out, const AuditLogDetail& value) {
  out.begin_object();
  put(out, "id", value.id);
  put(out, "occurredAt", value.occurred_at);
  put(out, "actorStaffNameSnapshot", value.actor_staff_name_snapshot);
  put(out, "entityType", value.entity_type);
  put(out, "entityId", value.entity_id);
  put(out, "action", value.action);
  put(out, "summary", value.summary);
  // The stored text is written as a string value, with its quotes escaped, and not spliced in as
  // JSON. Malformed JSON in it therefore cannot break the reply around it.
  put(out, "beforeData", value.before_data);
  put(out, "afterData", value.after_data);
  put(out, "reason", value.reason);
  put(out, "recordDate", value.record_date);
  put(out, "userDisplayNameSnapshot", value.user_display_name_snapshot);
  put(out, "appVersion", value.app_version);
  out.end_object();
}

void write_json(JsonWriter& out, const BackupStatus& value) {
  out.begin_object();
  put(out, "databaseFolderLabel", value.database_folder_label);
  put(out, "databaseFolderPath", value.database_folder_path);
  // An empty text here is written as "" and not as null, because the field is not an optional.
  put(out, "lastBackupAt", value.last_backup_at);
  out.end_object();
}

// This is written both for a BackupInfo by itself and as the info member of BackupInspectResult,
// so a change to its keys reaches both.
void write_json(JsonWriter& out, const BackupInfo& value) {
  out.begin_object();
  put(out, "fileName", value.file_name);
  put(out, "createdAt", value.created_at);
  put(out, "appVersion", value.app_version);
  put(out, "schemaVersion", value.schema_version);
  put(out, "userCount", value.user_count);
  put(out, "supportRecordCount", value.support_record_count);
  put(out, "staffCount", value.staff_count);
  put(out, "containsSampleData", value.contains_sample_data);
  out.end_object();
}

void write_json(JsonWriter& out, const BackupCreateResult& value) {
  out.begin_object();
  put(out, "status", value.status);
  put(out, "fileName", value.file_name);
  put(out, "createdAt", value.created_at);
  out.end_object();
}

void write_json(JsonWriter& out, const BackupInspectResult& value) {
  out.begin_object();
  put(out, "status", value.status);
  put(out, "token", value.token);
  // The token and the info are separate optionals, and each can be null without the other. A
  // filled info becomes a nested object through the BackupInfo overload.
  put(out, "info", value.info);
  out.end_object();
}

void write_json(JsonWriter& out, const BackupRestoreResult& value) {
  out.begin_object();
  put(out, "restoredAt", value.restored_at);
  put(out, "autoBackupFileName", value.auto_backup_file_name);
  out.end_object();
}

void write_json(JsonWriter& out, const SampleDataStatus& value) {
  out.begin_object();
  put(out, "sampleSetCode", value.sample_set_code);
  put(out, "installed", value.installed);
  put(out, "sampleUserCount", value.sample_user_count);
  put(out, "sampleRecordCount", value.sample_record_count);
  // The time is optional and independent of the installed flag. With no value the object ends in
  // "insertedAt":null, so the key is there for a reader in either case.
  put(out, "insertedAt", value.inserted_at);
  out.end_object();
}

}  // namespace tv
