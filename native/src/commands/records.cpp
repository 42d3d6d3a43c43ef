// The JSON form of the result records. Each object is built with ordered_json so that its
// keys come out in the order they are inserted here, which is the record's field order.
#include "commands/records.h"

namespace tv {
namespace {

using nlohmann::ordered_json;

// An optional value: the value itself, or null when absent.
template <class T>
ordered_json or_null(const std::optional<T>& value) {
  // A null JSON value is returned rather than nothing, so the caller's key still appears in the
  // object and a reader meets null instead of a missing key. A present but empty string is not
  // absent: it passes this test and comes out as "".
  if (!value) return nullptr;
  // The contained value is converted by the library, so T has to be a type it can convert itself,
  // as the strings and integer ids passed here are. A record type would not compile, because the
  // library's hook is to_json(json&, const T&) and the functions below take one argument.
  return *value;
}

}  // namespace

// This also supplies the nested object under currentOperator in the AuthStateView form, so a key
// renamed or moved here changes that reply too.
ordered_json to_json(const CurrentOperator& value) {
  ordered_json j = ordered_json::object();
  j["staffId"] = value.staff_id;
  j["staffNameSnapshot"] = value.staff_name_snapshot;
  return j;
}

ordered_json to_json(const AuthStateView& value) {
  ordered_json j = ordered_json::object();
  j["passwordConfigured"] = value.password_configured;
  j["authenticated"] = value.authenticated;
  j["waitSeconds"] = value.wait_seconds;
  j["autoLockMinutes"] = value.auto_lock_minutes;
  // The field is plain text, not an optional, so an empty value goes out as "" and not as null. A
  // reader that tests for null would miss it.
  j["passwordUpdatedAt"] = value.password_updated_at;
  j["dbEncryption"] = value.db_encryption;
  j["backupEncryption"] = value.backup_encryption;
  j["externalNetwork"] = value.external_network;
  // The nested record has to go through its own to_json by name, since or_null cannot convert it.
  // Both branches meet in ordered_json, so nullptr becomes a JSON null when there is no operator;
  // the test must come first, because dereferencing an empty optional is undefined.
  j["currentOperator"] = value.current_operator ? to_json(*value.current_operator) : nullptr;
  return j;
}

ordered_json to_json(const AppInfo& value) {
  ordered_json j = ordered_json::object();
  j["appName"] = value.app_name;
  j["version"] = value.version;
  j["trial"] = value.trial;
  // The same key exists in the AuthStateView form, but each is copied from its own record. Nothing
  // here makes the two agree; that is up to whoever fills them.
  j["externalNetwork"] = value.external_network;
  j["storageLabel"] = value.storage_label;
  j["passwordProtection"] = value.password_protection;
  j["encryption"] = value.encryption;
  j["trialNoticeAcknowledged"] = value.trial_notice_acknowledged;
  return j;
}

ordered_json to_json(const DatabaseStatus& value) {
  ordered_json j = ordered_json::object();
  j["initialized"] = value.initialized;
  j["databaseFileName"] = value.database_file_name;
  j["databaseFolderLabel"] = value.database_folder_label;
  j["databaseFolderPath"] = value.database_folder_path;
  // Starting from array() matters when there are no tables: the loop then adds nothing and the
  // result is [], whereas a default-constructed value would be written as null.
  ordered_json tables = ordered_json::array();
  for (const std::string& name : value.tables) tables.push_back(name);
  // The finished array is moved in to spare a copy of its strings. The local must not be read
  // after this line.
  j["tables"] = std::move(tables);
  j["staffCount"] = value.staff_count;
  j["choiceCount"] = value.choice_count;
  return j;
}

// These keys are a subset of the UserProfile form in the same relative order; realName, kana and
// note appear only there.
ordered_json to_json(const UserSummary& value) {
  ordered_json j = ordered_json::object();
  j["id"] = value.id;
  j["userCode"] = value.user_code;
  j["displayName"] = value.display_name;
  j["status"] = value.status;
  j["startDate"] = value.start_date;
  j["endDate"] = value.end_date;
  return j;
}

ordered_json to_json(const UserProfile& value) {
  ordered_json j = ordered_json::object();
  j["id"] = value.id;
  j["userCode"] = value.user_code;
  j["displayName"] = value.display_name;
  j["realName"] = value.real_name;
  j["kana"] = value.kana;
  j["note"] = value.note;
  j["status"] = value.status;
  j["startDate"] = value.start_date;
  j["endDate"] = value.end_date;
  return j;
}

ordered_json to_json(const StaffMember& value) {
  ordered_json j = ordered_json::object();
  j["id"] = value.id;
  j["staffCode"] = value.staff_code;
  j["displayName"] = value.display_name;
  j["sortOrder"] = value.sort_order;
  j["memo"] = value.memo;
  j["isArchived"] = value.is_archived;
  j["createdAt"] = value.created_at;
  j["updatedAt"] = value.updated_at;
  return j;
}

// The three keys match the first three of the StaffMember form in name and order, so code that
// reads only those can take either object.
ordered_json to_json(const StaffOption& value) {
  ordered_json j = ordered_json::object();
  j["id"] = value.id;
  j["staffCode"] = value.staff_code;
  j["displayName"] = value.display_name;
  return j;
}

ordered_json to_json(const ChoiceOption& value) {
  ordered_json j = ordered_json::object();
  j["category"] = value.category;
  j["code"] = value.code;
  j["label"] = value.label;
  // The sort order is passed on as data. Nothing is sorted here, so the sequence of options is
  // whatever the caller builds.
  j["sortOrder"] = value.sort_order;
  return j;
}

// Attendance, condition and mood are written as label text under keys ending in Label. The detail
// form below uses codes under keys ending in Code, so the two objects are not interchangeable.
ordered_json to_json(const SupportRecordSummary& value) {
  ordered_json j = ordered_json::object();
  j["id"] = value.id;
  j["recordDate"] = value.record_date;
  j["userCode"] = value.user_code;
  j["userDisplayName"] = value.user_display_name;
  j["attendanceLabel"] = value.attendance_label;
  j["startTime"] = value.start_time;
  j["endTime"] = value.end_time;
  j["conditionLabel"] = value.condition_label;
  j["moodLabel"] = value.mood_label;
  j["staffNameSnapshot"] = value.staff_name_snapshot;
  j["updatedAt"] = value.updated_at;
  return j;
}

ordered_json to_json(const SupportRecordDetail& value) {
  ordered_json j = ordered_json::object();
  j["id"] = value.id;
  j["userId"] = value.user_id;
  j["recordDate"] = value.record_date;
  j["attendanceCode"] = value.attendance_code;
  j["startTime"] = value.start_time;
  j["endTime"] = value.end_time;
  j["workContent"] = value.work_content;
  j["conditionCode"] = value.condition_code;
  j["moodCode"] = value.mood_code;
  j["personWords"] = value.person_words;
  j["achievements"] = value.achievements;
  j["difficulties"] = value.difficulties;
  j["staffSupport"] = value.staff_support;
  j["nextNote"] = value.next_note;
  // The id and the name snapshot are copied separately and the name is not looked up from the id,
  // so the two can differ if the record holds them so.
  j["staffId"] = value.staff_id;
  j["staffNameSnapshot"] = value.staff_name_snapshot;
  j["createdAt"] = value.created_at;
  j["updatedAt"] = value.updated_at;
  return j;
}

// The keys are those of SupportRecordSummary without the start and end times, the condition and
// the mood, in the same order.
ordered_json to_json(const DuplicateCandidate& value) {
  ordered_json j = ordered_json::object();
  j["id"] = value.id;
  j["recordDate"] = value.record_date;
  j["userCode"] = value.user_code;
  j["userDisplayName"] = value.user_display_name;
  j["attendanceLabel"] = value.attendance_label;
  j["staffNameSnapshot"] = value.staff_name_snapshot;
  j["updatedAt"] = value.updated_at;
  return j;
}

ordered_json to_json(const CsvExportResult& value) {
  ordered_json j = ordered_json::object();
  j["status"] = value.status;
  j["exportedCount"] = value.exported_count;
  // With status "cancelled", a count of 0 and no file name, the object is
  // {"status":"cancelled","exportedCount":0,"fileName":null}.
  j["fileName"] = or_null(value.file_name);
  return j;
}

ordered_json to_json(const AuditLogSummary& value) {
  ordered_json j = ordered_json::object();
  j["id"] = value.id;
  j["occurredAt"] = value.occurred_at;
  j["actorStaffNameSnapshot"] = value.actor_staff_name_snapshot;
  j["entityType"] = value.entity_type;
  // An absent id becomes null, which keeps it apart from a real id of 0.
  j["entityId"] = or_null(value.entity_id);
  j["action"] = value.action;
  j["summary"] = value.summary;
  j["userDisplayNameSnapshot"] = value.user_display_name_snapshot;
  return j;
}

ordered_json to_json(const AuditLogDetail& value) {
  ordered_json j = ordered_json::object();
  j["id"] = value.id;
  j["occurredAt"] = value.occurred_at;
  j["actorStaffNameSnapshot"] = value.actor_staff_name_snapshot;
  j["entityType"] = value.entity_type;
  j["entityId"] = or_null(value.entity_id);
  j["action"] = value.action;
  j["summary"] = value.summary;
  // The before and after data are strings, so they are written as JSON strings even if their text
  // is itself JSON: {"a":1} comes out as "{\"a\":1}", and a reader has to parse it a second time.
  j["beforeData"] = value.before_data;
  j["afterData"] = value.after_data;
  j["reason"] = value.reason;
  j["recordDate"] = value.record_date;
  j["userDisplayNameSnapshot"] = value.user_display_name_snapshot;
  j["appVersion"] = value.app_version;
  return j;
}

ordered_json to_json(const BackupStatus& value) {
  ordered_json j = ordered_json::object();
  j["databaseFolderLabel"] = value.database_folder_label;
  j["databaseFolderPath"] = value.database_folder_path;
  j["lastBackupAt"] = value.last_backup_at;
  return j;
}

ordered_json to_json(const BackupInfo& value) {
  ordered_json j = ordered_json::object();
  j["fileName"] = value.file_name;
  j["createdAt"] = value.created_at;
  j["appVersion"] = value.app_version;
  j["schemaVersion"] = value.schema_version;
  j["userCount"] = value.user_count;
  j["supportRecordCount"] = value.support_record_count;
  j["staffCount"] = value.staff_count;
  j["containsSampleData"] = value.contains_sample_data;
  return j;
}

ordered_json to_json(const BackupCreateResult& value) {
  ordered_json j = ordered_json::object();
  j["status"] = value.status;
  j["fileName"] = or_null(value.file_name);
  // Each optional is converted by itself. Nothing ties the nulls to the status, so keeping them
  // consistent is the job of the code that fills the record.
  j["createdAt"] = or_null(value.created_at);
  return j;
}

ordered_json to_json(const BackupInspectResult& value) {
  ordered_json j = ordered_json::object();
  j["status"] = value.status;
  j["token"] = or_null(value.token);
  // As with currentOperator, the record needs its own to_json. The result is either a whole
  // BackupInfo object or null, not an object with blank fields.
  j["info"] = value.info ? to_json(*value.info) : nullptr;
  return j;
}

ordered_json to_json(const BackupRestoreResult& value) {
  ordered_json j = ordered_json::object();
  j["restoredAt"] = value.restored_at;
  j["autoBackupFileName"] = value.auto_backup_file_name;
  return j;
}

ordered_json to_json(const SampleDataStatus& value) {
  ordered_json j = ordered_json::object();
  j["sampleSetCode"] = value.sample_set_code;
  j["installed"] = value.installed;
  j["sampleUserCount"] = value.sample_user_count;
  j["sampleRecordCount"] = value.sample_record_count;
  j["insertedAt"] = or_null(value.inserted_at);
  return j;
}

// error_handler_t::replace writes any invalid UTF-8 sequence as U+FFFD instead of throwing,
// so no text read from a database can make serialisation fail.
std::string reply_text(const ordered_json& value) {
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace tv
