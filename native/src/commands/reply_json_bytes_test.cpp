// The reply text of every record kind, byte for byte against the text that replies had
// when each record was built as an nlohmann::ordered_json tree and dumped (compact,
// ensure_ascii off, error_handler_t::replace). The tree is kept here as the reference:
// awkward texts in every text field (controls, U+2028, emoji, invalid UTF-8, overlong
// forms, encoded surrogates), integers at their limits, nulls, nested records, lists.
#include "commands/reply_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tv {
namespace {

using nlohmann::ordered_json;

// The reference: each record as the ordered_json tree replies were dumped from.
template <class T>
ordered_json or_null(const std::optional<T>& value) {
  // Returning nullptr builds a JSON null, so an absent value keeps its key with null behind it
  // instead of losing the key. A present value is converted by nlohmann, which suits the strings
  // and integers passed here; nested records take their own tree overload instead.
  if (!value) return nullptr;
  return *value;
}

// ordered_json keeps keys in the order they are first assigned, where plain nlohmann::json would
// sort them. The order of the assignments in these tree functions is therefore the key order
// demanded of write_json, and moving a line changes the expected bytes.
ordered_json tree(const CurrentOperator& value) {
  ordered_json j = ordered_json::object();
  j["staffId"] = value.staff_id;
  j["staffNameSnapshot"] = value.staff_name_snapshot;
  return j;
}

ordered_json tree(const AuthStateView& value) {
  ordered_json j = ordered_json::object();
  j["passwordConfigured"] = value.password_configured;
  j["authenticated"] = value.authenticated;
  j["waitSeconds"] = value.wait_seconds;
  j["autoLockMinutes"] = value.auto_lock_minutes;
  j["passwordUpdatedAt"] = value.password_updated_at;
  j["dbEncryption"] = value.db_encryption;
  j["backupEncryption"] = value.backup_encryption;
  j["externalNetwork"] = value.external_network;
  // The nested record is built by its own tree overload, and nullptr on the other branch converts
  // to a JSON null. or_null would not do here, since it hands the value straight to nlohmann
  // instead of calling tree.
  j["currentOperator"] = value.current_operator ? tree(*value.current_operator) : nullptr;
  return j;
}

ordered_json tree(const AppInfo& value) {
  ordered_json j = ordered_json::object();
  j["appName"] = value.app_name;
  j["version"] = value.version;
  j["trial"] = value.trial;
  j["externalNetwork"] = value.external_network;
  j["storageLabel"] = value.storage_label;
  j["passwordProtection"] = value.password_protection;
  j["encryption"] = value.encryption;
  j["trialNoticeAcknowledged"] = value.trial_notice_acknowledged;
  return j;
}

ordered_json tree(const DatabaseStatus& value) {
  ordered_json j = ordered_json::object();
  j["initialized"] = value.initialized;
  j["databaseFileName"] = value.database_file_name;
  j["databaseFolderLabel"] = value.database_folder_label;
  j["databaseFolderPath"] = value.database_folder_path;
  // Starting from array() matters when there are no tables: a default ordered_json is null and
  // would stay null if the loop added nothing, while the reply has to hold [].
  ordered_json tables = ordered_json::array();
  for (const std::string& name : value.tables) tables.push_back(name);
  j["tables"] = std::move(tables);
  j["staffCount"] = value.staff_count;
  j["choiceCount"] = value.choice_count;
  return j;
}

ordered_json tree(const UserSummary& value) {
  ordered_json j = ordered_json::object();
  j["id"] = value.id;
  j["userCode"] = value.user_code;
  j["displayName"] = value.display_name;
  j["status"] = value.status;
  j["startDate"] = value.start_date;
  j["endDate"] = value.end_date;
  return j;
}

ordered_json tree(const UserProfile& value) {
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

ordered_json tree(const StaffMember& value) {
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

ordered_json tree(const StaffOption& value) {
  ordered_json j = ordered_json::object();
  j["id"] = value.id;
  j["staffCode"] = value.staff_code;
  j["displayName"] = value.display_name;
  return j;
}

ordered_json tree(const ChoiceOption& value) {
  ordered_json j = ordered_json::object();
  j["category"] = value.category;
  j["code"] = value.code;
  j["label"] = value.label;
  j["sortOrder"] = value.sort_order;
  return j;
}

ordered_json tree(const SupportRecordSummary& value) {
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

ordered_json tree(const SupportRecordDetail& value) {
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
  j["staffId"] = value.staff_id;
  j["staffNameSnapshot"] = value.staff_name_snapshot;
  j["createdAt"] = value.created_at;
  j["updatedAt"] = value.updated_at;
  return j;
}

ordered_json tree(const DuplicateCandidate& value) {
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

ordered_json tree(const CsvExportResult& value) {
  ordered_json j = ordered_json::object();
  j["status"] = value.status;
  j["exportedCount"] = value.exported_count;
  // The key is assigned whether or not there is a name, so an absent file name is expected as
  // "fileName":null after the count.
  j["fileName"] = or_null(value.file_name);
  return j;
}

ordered_json tree(const AuditLogSummary& value) {
  ordered_json j = ordered_json::object();
  j["id"] = value.id;
  j["occurredAt"] = value.occurred_at;
  j["actorStaffNameSnapshot"] = value.actor_staff_name_snapshot;
  j["entityType"] = value.entity_type;
  // The optional here holds an integer, so a present id is expected as a bare number and an absent
  // one as null.
  j["entityId"] = or_null(value.entity_id);
  j["action"] = value.action;
  j["summary"] = value.summary;
  j["userDisplayNameSnapshot"] = value.user_display_name_snapshot;
  return j;
}

ordered_json tree(const AuditLogDetail& value) {
  ordered_json j = ordered_json::object();
  j["id"] = value.id;
  j["occurredAt"] = value.occurred_at;
  j["actorStaffNameSnapshot"] = value.actor_staff_name_snapshot;
  j["entityType"] = value.entity_type;
  j["entityId"] = or_null(value.entity_id);
  j["action"] = value.action;
  j["summary"] = value.summary;
  j["beforeData"] = value.before_data;
  j["afterData"] = value.after_data;
  j["reason"] = value.reason;
  j["recordDate"] = value.record_date;
  j["userDisplayNameSnapshot"] = value.user_display_name_snapshot;
  j["appVersion"] = value.app_version;
  return j;
}

ordered_json tree(const BackupStatus& value) {
  ordered_json j = ordered_json::object();
  j["databaseFolderLabel"] = value.database_folder_label;
  j["databaseFolderPath"] = value.database_folder_path;
  j["lastBackupAt"] = value.last_backup_at;
  return j;
}

ordered_json tree(const BackupInfo& value) {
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

ordered_json tree(const BackupCreateResult& value) {
  ordered_json j = ordered_json::object();
  j["status"] = value.status;
  j["fileName"] = or_null(value.file_name);
  j["createdAt"] = or_null(value.created_at);
  return j;
}

ordered_json tree(const BackupInspectResult& value) {
  ordered_json j = ordered_json::object();
  j["status"] = value.status;
  j["token"] = or_null(value.token);
  // As with the current operator above, the nested object comes from the tree overload of
  // BackupInfo, so its keys follow that function's order.
  j["info"] = value.info ? tree(*value.info) : nullptr;
  return j;
}

ordered_json tree(const BackupRestoreResult& value) {
  ordered_json j = ordered_json::object();
  j["restoredAt"] = value.restored_at;
  j["autoBackupFileName"] = value.auto_backup_file_name;
  return j;
}

ordered_json tree(const SampleDataStatus& value) {
  ordered_json j = ordered_json::object();
  j["sampleSetCode"] = value.sample_set_code;
  j["installed"] = value.installed;
  j["sampleUserCount"] = value.sample_user_count;
  j["sampleRecordCount"] = value.sample_record_count;
  j["insertedAt"] = or_null(value.inserted_at);
  return j;
}

// Resolves tree(row) by the type of the row, so one template serves the lists of all the record
// kinds. The explicit array() keeps an empty list as [] and not null.
template <class T>
ordered_json tree(const std::vector<T>& rows) {
  ordered_json list = ordered_json::array();
  for (const T& row : rows) list.push_back(tree(row));
  return list;
}

template <class T>
std::string reference_text(const T& value) {
  return tree(value).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Texts as a foreign database may hold them; each ends its field, so a sequence cut
// short meets the end of the text.
const std::string kTexts[] = {
    "",
    "plain",
    "\"quoted\" \\ back\\slash /",
    std::string("\x00\x01\x02\x07\b\t\n\v\f\r\x0e\x1b\x1f\x7f", 14),
    "行1\r\n行2\u2028行3\u2029",
    "絵文字 😀 👩‍👧‍👦 🇯🇵 \u00e9\u0301",
    "支援記録の日本語メモ：通所、作業、体調。",
    "\xef\xbb\xbf\xef\xbf\xbd\xef\xbf\xbf\xf4\x8f\xbf\xbf",
    "\xff",
    "bad \xfe\xff bytes",
    "\x80 stray continuation",
    "cut short \xe3\x81",
    "cut short \xf0\x9f\x98",
    "\xc3",
    "\xc0\xaf overlong slash",
    "\xc1\xbf",
    "\xe0\x80\xaf",
    "\xe0\x9f\xbf",
    "\xf0\x80\x80\xaf",
    "\xf0\x8f\xbf\xbf",
    "lone high \xed\xa0\x80",
    "lone low \xed\xbf\xbf",
    "\xed\xa0\xbd\xed\xb8\x80 a pair as CESU-8",
    "\xf4\x90\x80\x80 above U+10FFFF",
    "\xf5\x80\x80\x80",
    "\xf8\x88\x80\x80\x80",
    "good 日本 then bad \xe6\x97 then good 語",
    std::string("nul \x00 then \xff", 12),
};

// The two limits test the sign and the longest digit strings, and the five entries set the length
// of the cycle in Filler::i: up to five integer fields filled in a row get different values.
const std::int64_t kIntegers[] = {std::numeric_limits<std::int64_t>::min(), -1, 0, 1,
                                  std::numeric_limits<std::int64_t>::max()};
// The largest value does not fit in a signed 64-bit integer, so a count sent through the signed
// overload by mistake would come out as -1.
const std::uint64_t kUnsigned[] = {0, 1, std::numeric_limits<std::uint64_t>::max()};

// Hands out field values: each text is the sample behind a prefix of its own, so that
// fields written in each other's places would show; integers and flags cycle.
class Filler {
 public:
  // The text is held as a view, so the string behind it must outlive the filler; the samples in
  // kTexts do, being constants of the whole run. The start value shifts which number and flag the
  // first fields receive.
  Filler(std::string_view text, std::size_t start, bool present) : text_(text), count_(start), present_(present) {}

  // One counter is shared by t, i, u and b, and each call advances it. With the sample "plain" and
  // the counter at 4, this gives "4:plain" and the next text field gets "5:plain", so swapped
  // texts differ even when the sample is empty.
  std::string t() { return std::to_string(count_++) + ":" + std::string(text_); }
  // The counter modulo 5 picks the entry: at 7 the index is 2 and the value 0, at 8 it is 3 and
  // the value 1.
  std::int64_t i() { return kIntegers[count_++ % std::size(kIntegers)]; }
  std::uint64_t u() { return kUnsigned[count_++ % std::size(kUnsigned)]; }
  // Even counter values give true and odd ones false, so two flags filled one after the other
  // differ and an exchange of them would show.
  bool b() { return count_++ % 2 == 0; }
  // The argument has been evaluated before the call, so the counter moves on even when the value
  // is dropped. The fields after an optional one thus receive the same values whether it is
  // present or absent.
  template <class T>
  std::optional<T> o(T value) {
    if (!present_) return std::nullopt;
    return value;
  }

 private:
  std::string_view text_;
  std::size_t count_;
  bool present_;
};

// The general form is declared without a body, so a record kind that lacks a specialization below
// fails the build instead of being tested with made-up contents.
template <class Record>
Record make(Filler& f);

// The elements of a braced list are evaluated from left to right, so the counter follows the order
// of the fields. From a start of 0 the id is the smallest 64-bit integer and the name is "1:"
// followed by the sample. Plain function arguments would give no such order.
template <> CurrentOperator make(Filler& f) { return {f.i(), f.t()}; }
// From a start of 0 the flags are true and false, the wait is 18446744073709551615 (2 modulo 3
// picks the last entry), the lock minutes are 1 (3 modulo 5), and the text begins with "4:". The
// nested operator then uses counter values 8 and 9, even if it is dropped afterwards.
template <> AuthStateView make(Filler& f) {
  return {f.b(), f.b(), f.u(), f.i(), f.t(), f.b(), f.b(), f.b(), f.o(make<CurrentOperator>(f))};
}
template <> AppInfo make(Filler& f) { return {f.t(), f.t(), f.b(), f.b(), f.t(), f.b(), f.b(), f.b()}; }
// The inner braces fill the list of tables with three differently numbered names, so their order
// is checked as well. From a start of 0 the two counts at the end use 7 and 8 and become 0 and 1.
template <> DatabaseStatus make(Filler& f) {
  return {f.b(), f.t(), f.t(), f.t(), {f.t(), f.t(), f.t()}, f.i(), f.i()};
}
template <> UserSummary make(Filler& f) { return {f.i(), f.t(), f.t(), f.t(), f.t(), f.t()}; }
template <> UserProfile make(Filler& f) {
  return {f.i(), f.t(), f.t(), f.t(), f.t(), f.t(), f.t(), f.t(), f.t()};
}
template <> StaffMember make(Filler& f) { return {f.i(), f.t(), f.t(), f.i(), f.t(), f.b(), f.t(), f.t()}; }
template <> StaffOption make(Filler& f) { return {f.i(), f.t(), f.t()}; }
template <> ChoiceOption make(Filler& f) { return {f.t(), f.t(), f.t(), f.i()}; }
template <> SupportRecordSummary make(Filler& f) {
  return {f.i(), f.t(), f.t(), f.t(), f.t(), f.t(), f.t(), f.t(), f.t(), f.t(), f.t()};
}
// Nearly all the fields are texts, so two of them in the wrong order would still compile; the
// numbered prefixes are what makes it visible. From a start of 0 the three integers use 0, 1 and
// 14, giving the smallest value, -1 and the largest.
template <> SupportRecordDetail make(Filler& f) {
  return {f.i(), f.i(), f.t(), f.t(), f.t(), f.t(), f.t(), f.t(), f.t(),
          f.t(), f.t(), f.t(), f.t(), f.t(), f.i(), f.t(), f.t(), f.t()};
}
template <> DuplicateCandidate make(Filler& f) { return {f.i(), f.t(), f.t(), f.t(), f.t(), f.t(), f.t()}; }
template <> CsvExportResult make(Filler& f) { return {f.t(), f.u(), f.o(f.t())}; }
// The optional id takes its number from the signed cycle, so null and the extreme values are both
// tried in that place.
template <> AuditLogSummary make(Filler& f) {
  return {f.i(), f.t(), f.t(), f.t(), f.o(f.i()), f.t(), f.t(), f.t()};
}
template <> AuditLogDetail make(Filler& f) {
  return {f.i(), f.t(), f.t(), f.t(), f.o(f.i()), f.t(), f.t(), f.t(), f.t(), f.t(), f.t(), f.t(), f.t()};
}
template <> BackupStatus make(Filler& f) { return {f.t(), f.t(), f.t()}; }
// Four integers stand side by side here. Any four neighbours in a cycle of five differ, so a count
// written under its neighbour's key is caught.
template <> BackupInfo make(Filler& f) { return {f.t(), f.t(), f.t(), f.i(), f.i(), f.i(), f.i(), f.b()}; }
template <> BackupCreateResult make(Filler& f) { return {f.t(), f.o(f.t()), f.o(f.t())}; }
// The nested record is always built and takes eight counter values, then is kept or dropped by the
// filler's flag.
template <> BackupInspectResult make(Filler& f) { return {f.t(), f.o(f.t()), f.o(make<BackupInfo>(f))}; }
template <> BackupRestoreResult make(Filler& f) { return {f.t(), f.t()}; }
template <> SampleDataStatus make(Filler& f) { return {f.t(), f.b(), f.i(), f.i(), f.o(f.t())}; }

// Each record alone and in a list of three, with every sample text, optional values
// present and absent, and the numbers starting at each place of their cycles.
template <class Record>
void expect_tree_bytes(const char* kind) {
  // The comparisons below are shared by all kinds, so without the trace a failure would not name
  // the record plainly.
  SCOPED_TRACE(kind);
  std::size_t start = 0;
  // The start value grows by one for each pairing of text and presence. The 28 samples give 56
  // starting places, enough to move a field through the cycles of five, three and two.
  for (const std::string& text : kTexts) {
    for (bool present : {true, false}) {
      Filler f(text, start++, present);
      const Record one = make<Record>(f);
      // The start has already been advanced here, so "sample 5" means a filler that began at 4:
      // the third text, with optional values present.
      EXPECT_EQ(reply_text(one), reference_text(one)) << "sample " << start;
      // The same filler goes on, so the three rows differ from one another and from the single
      // record, and a repeated or swapped row would show. With more than one row, write_json also
      // takes the branch that reserves room after the first.
      const std::vector<Record> list{make<Record>(f), make<Record>(f), make<Record>(f)};
      EXPECT_EQ(reply_text(list), reference_text(list)) << "sample " << start;
    }
  }
  // An empty list skips the loop and its reservation altogether and must still give [].
  EXPECT_EQ(reply_text(std::vector<Record>{}), reference_text(std::vector<Record>{}));
  // A default record covers texts without the numbered prefix, which the filler cannot produce.
  EXPECT_EQ(reply_text(Record{}), reference_text(Record{}));
}

// The list is kept by hand: a new record kind is tested here once it has its tree, its make and a
// line below. The string serves only to label failures.
TEST(ReplyBytes, EveryRecordKindIsWrittenAsItsOrderedJsonTreeWasDumped) {
  expect_tree_bytes<CurrentOperator>("CurrentOperator");
  expect_tree_bytes<AuthStateView>("AuthStateView");
  expect_tree_bytes<AppInfo>("AppInfo");
  expect_tree_bytes<DatabaseStatus>("DatabaseStatus");
  expect_tree_bytes<UserSummary>("UserSummary");
  expect_tree_bytes<UserProfile>("UserProfile");
  expect_tree_bytes<StaffMember>("StaffMember");
  expect_tree_bytes<StaffOption>("StaffOption");
  expect_tree_bytes<ChoiceOption>("ChoiceOption");
  expect_tree_bytes<SupportRecordSummary>("SupportRecordSummary");
  expect_tree_bytes<SupportRecordDetail>("SupportRecordDetail");
  expect_tree_bytes<DuplicateCandidate>("DuplicateCandidate");
  expect_tree_bytes<CsvExportResult>("CsvExportResult");
  expect_tree_bytes<AuditLogSummary>("AuditLogSummary");
  expect_tree_bytes<AuditLogDetail>("AuditLogDetail");
  expect_tree_bytes<BackupStatus>("BackupStatus");
  expect_tree_bytes<BackupInfo>("BackupInfo");
  expect_tree_bytes<BackupCreateResult>("BackupCreateResult");
  expect_tree_bytes<BackupInspectResult>("BackupInspectResult");
  expect_tree_bytes<BackupRestoreResult>("BackupRestoreResult");
  expect_tree_bytes<SampleDataStatus>("SampleDataStatus");
}

// Room for a list is made by the size of its first row; rows far longer than it, and
// far shorter, must still come out whole and in order.
TEST(ReplyBytes, AListWhoseRowsOutgrowTheFirstIsWrittenWhole) {
  std::vector<AuditLogSummary> rows;
  for (std::size_t i = 0; i < 40; ++i) {
    // Row 0 holds a single x and takes 179 bytes, so write_json reserves 39 times 225 bytes plus
    // one, or 8776. Row 1 alone has 5000 x and 2500 line breaks, over 10,000 bytes, so the buffer
    // must grow past the estimate. The longest row, 38, has 190,000 x.
    const std::size_t length = i % 3 == 0 ? 1 : 5000 * i;
    // The line breaks are written as two bytes each, so the text in memory is also shorter than
    // the text in the reply. For a length of 1 the half rounds down to an empty summary.
    rows.push_back({static_cast<std::int64_t>(i), "2024-05-01 09:00:00", std::string(length, 'x'), "user",
                    std::nullopt, "user.update", std::string(length / 2, '\n'), "山田"});
  }
  EXPECT_EQ(reply_text(rows), reference_text(rows));
  // Row 39 is short too, so the reversed list again opens with a small estimate, but the longest
  // row now comes directly after it instead of near the end.
  std::reverse(rows.begin(), rows.end());
  EXPECT_EQ(reply_text(rows), reference_text(rows));
}

// The bare replies: a count (count_support_records_for_export) and null (the commands
// that answer nothing).
TEST(ReplyBytes, BareCountsAndNullAreWrittenAsTheTreeDumpedThem) {
  // The type is spelled out because it selects the overload: a plain int would convert equally
  // well to bool and to either 64-bit integer, and the call would be ambiguous.
  for (std::int64_t count : kIntegers) {
    EXPECT_EQ(reply_text(count), ordered_json(count).dump(-1, ' ', false, ordered_json::error_handler_t::replace));
  }
  // A null holds no text, so the default dump, compact as well, needs no replace handler.
  EXPECT_EQ(reply_text(nullptr), ordered_json(nullptr).dump());
}

}  // namespace
}  // namespace tv
