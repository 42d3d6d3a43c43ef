// The JSON form of the result records: every key of every record in its order, nulls for
// absent values, nested records, lists, and the exact bytes of the reply text.
#include "commands/reply_json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tv {
namespace {

using nlohmann::ordered_json;

// The keys of the object that a reply's text holds, in the order they are written.
std::string keys_of(const std::string& reply) {
  // Parsing into ordered_json keeps the keys as they stand in the text; plain nlohmann::json would
  // sort them and hide a wrong order. Text that is not valid JSON makes parse throw, which fails
  // the calling test.
  const ordered_json object = ordered_json::parse(reply);
  std::string keys;
  for (auto it = object.begin(); it != object.end(); ++it) {
    // The comma goes before each key but the first, so {"id":1,"kana":""} gives "id,kana" and an
    // empty object gives an empty string. Only the outer object is walked, so the keys of a nested
    // record do not appear.
    if (!keys.empty()) keys += ',';
    keys += it.key();
  }
  return keys;
}

// The records are default-built, so this also shows that a key is written when its optional value
// is absent. The expected lists are spelled out by hand and share nothing with write_json; a field
// added to a record needs its key added here at the same position.
TEST(ResultRecords, WriteEveryKeyInRecordOrder) {
  // The replies are made while the table is being built, before the loop sets its trace.
  const struct {
    const char* record;
    std::string reply;
    const char* keys;
  } cases[] = {
      {"CurrentOperator", reply_text(CurrentOperator{}), "staffId,staffNameSnapshot"},
      {"AuthStateView", reply_text(AuthStateView{}),
       "passwordConfigured,authenticated,waitSeconds,autoLockMinutes,passwordUpdatedAt,"
       "dbEncryption,backupEncryption,externalNetwork,currentOperator"},
      {"AppInfo", reply_text(AppInfo{}),
       "appName,version,trial,externalNetwork,storageLabel,passwordProtection,encryption,"
       "trialNoticeAcknowledged"},
      {"DatabaseStatus", reply_text(DatabaseStatus{}),
       "initialized,databaseFileName,databaseFolderLabel,databaseFolderPath,tables,staffCount,"
       "choiceCount"},
      {"UserSummary", reply_text(UserSummary{}), "id,userCode,displayName,status,startDate,endDate"},
      {"UserProfile", reply_text(UserProfile{}),
       "id,userCode,displayName,realName,kana,note,status,startDate,endDate"},
      {"StaffMember", reply_text(StaffMember{}),
       "id,staffCode,displayName,sortOrder,memo,isArchived,createdAt,updatedAt"},
      {"StaffOption", reply_text(StaffOption{}), "id,staffCode,displayName"},
      {"ChoiceOption", reply_text(ChoiceOption{}), "category,code,label,sortOrder"},
      {"SupportRecordSummary", reply_text(SupportRecordSummary{}),
       "id,recordDate,userCode,userDisplayName,attendanceLabel,startTime,endTime,conditionLabel,"
       "moodLabel,staffNameSnapshot,updatedAt"},
      {"SupportRecordDetail", reply_text(SupportRecordDetail{}),
       "id,userId,recordDate,attendanceCode,startTime,endTime,workContent,conditionCode,moodCode,"
       "personWords,achievements,difficulties,staffSupport,nextNote,staffId,staffNameSnapshot,"
       "createdAt,updatedAt"},
      {"DuplicateCandidate", reply_text(DuplicateCandidate{}),
       "id,recordDate,userCode,userDisplayName,attendanceLabel,staffNameSnapshot,updatedAt"},
      {"CsvExportResult", reply_text(CsvExportResult{}), "status,exportedCount,fileName"},
      {"AuditLogSummary", reply_text(AuditLogSummary{}),
       "id,occurredAt,actorStaffNameSnapshot,entityType,entityId,action,summary,"
       "userDisplayNameSnapshot"},
      {"AuditLogDetail", reply_text(AuditLogDetail{}),
       "id,occurredAt,actorStaffNameSnapshot,entityType,entityId,action,summary,beforeData,"
       "afterData,reason,recordDate,userDisplayNameSnapshot,appVersion"},
      {"BackupStatus", reply_text(BackupStatus{}), "databaseFolderLabel,databaseFolderPath,lastBackupAt"},
      {"BackupInfo", reply_text(BackupInfo{}),
       "fileName,createdAt,appVersion,schemaVersion,userCount,supportRecordCount,staffCount,"
       "containsSampleData"},
      {"BackupCreateResult", reply_text(BackupCreateResult{}), "status,fileName,createdAt"},
      {"BackupInspectResult", reply_text(BackupInspectResult{}), "status,token,info"},
      {"BackupRestoreResult", reply_text(BackupRestoreResult{}), "restoredAt,autoBackupFileName"},
      {"SampleDataStatus", reply_text(SampleDataStatus{}),
       "sampleSetCode,installed,sampleUserCount,sampleRecordCount,insertedAt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    // The left side is a std::string, so the two are compared by content and not by address.
    EXPECT_EQ(keys_of(c.reply), c.keys);
  }
}

// Checks complete replies literally, so spaces, key order and the form of numbers count as well,
// which the parsed comparison of keys above cannot see.
TEST(ReplyText, IsCompactWithNullsEmptyTextsAndNestedRecords) {
  // Just three fields are set; the expected text takes the others from the record's defaults, so a
  // changed default in AuthStateView shows up here.
  AuthStateView locked;
  locked.password_configured = true;
  // This is above the signed 64-bit range and must come out as 18446744073709551615, which holds
  // only while the field goes through the unsigned overload.
  locked.wait_seconds = std::numeric_limits<std::uint64_t>::max();
  locked.auto_lock_minutes = 15;

  // Starts as a copy, so the configured password and the 15 minutes carry over. The wait is set
  // back to 0 to show that a zero is written as a number and not left out.
  AuthStateView chosen = locked;
  chosen.authenticated = true;
  chosen.wait_seconds = 0;
  chosen.password_updated_at = "2024-05-01 09:00:00";
  // With the optional filled, the operator is expected as an object inside the reply, where the
  // locked case expects null under the same key.
  chosen.current_operator = CurrentOperator{3, "佐藤 花子"};

  // The values are matched to the fields by position, so reordering UserSummary changes what they
  // mean here. The negative id checks the sign, and the two empty dates must be written as "" and
  // not null, since they are plain texts and not optional ones.
  UserSummary user{-1, "U-0001", "山田", "active", "", ""};

  // Both optional values are present, so the reply nests the whole BackupInfo object under "info";
  // the cancelled inspection in the table covers the absent side.
  BackupInspectResult selected{"selected", "tok", BackupInfo{"backup.tvb", "2024-05-01 09:00:00",
                                                            "1.0.0", 4, 10, 200, 3, true}};

  const struct {
    const char* label;
    std::string reply;
    // The long expected texts are raw strings that the compiler joins with nothing between them,
    // so the comma at the end of one piece is part of the JSON and must stay there.
    std::string text;
  } cases[] = {
      {"no current operator", reply_text(locked),
       R"({"passwordConfigured":true,"authenticated":false,"waitSeconds":18446744073709551615,)"
       R"("autoLockMinutes":15,"passwordUpdatedAt":"","dbEncryption":false,"backupEncryption":false,)"
       R"("externalNetwork":false,"currentOperator":null})"},
      {"with current operator", reply_text(chosen),
       R"({"passwordConfigured":true,"authenticated":true,"waitSeconds":0,"autoLockMinutes":15,)"
       R"("passwordUpdatedAt":"2024-05-01 09:00:00","dbEncryption":false,"backupEncryption":false,)"
       R"("externalNetwork":false,"currentOperator":{"staffId":3,"staffNameSnapshot":"佐藤 花子"}})"},
      {"user without dates", reply_text(user),
       R"({"id":-1,"userCode":"U-0001","displayName":"山田","status":"active","startDate":"","endDate":""})"},
      {"empty list", reply_text(std::vector<UserSummary>{}), "[]"},
      {"list of options", reply_text(std::vector<StaffOption>{{1, "STAFF-001", "佐藤"}, {2, "", "鈴木"}}),
       R"([{"id":1,"staffCode":"STAFF-001","displayName":"佐藤"},{"id":2,"staffCode":"","displayName":"鈴木"}])"},
      {"database status tables", reply_text(DatabaseStatus{true, "db.sqlite3", "アプリ専用データフォルダ",
                                                       "/tmp/d", {"app_settings", "users"}, 1, 12}),
       R"({"initialized":true,"databaseFileName":"db.sqlite3","databaseFolderLabel":"アプリ専用データフォルダ",)"
       R"("databaseFolderPath":"/tmp/d","tables":["app_settings","users"],"staffCount":1,"choiceCount":12})"},
      {"database status no tables", reply_text(DatabaseStatus{true, "", "", "", {}, 0, 0}),
       R"({"initialized":true,"databaseFileName":"","databaseFolderLabel":"","databaseFolderPath":"",)"
       R"("tables":[],"staffCount":0,"choiceCount":0})"},
      {"empty export", reply_text(CsvExportResult{"empty", 0, std::nullopt}),
       R"({"status":"empty","exportedCount":0,"fileName":null})"},
      {"export", reply_text(CsvExportResult{"exported", 2, "記録.csv"}),
       R"({"status":"exported","exportedCount":2,"fileName":"記録.csv"})"},
      {"cancelled backup", reply_text(BackupCreateResult{"cancelled", std::nullopt, std::nullopt}),
       R"({"status":"cancelled","fileName":null,"createdAt":null})"},
      {"cancelled inspection", reply_text(BackupInspectResult{"cancelled", std::nullopt, std::nullopt}),
       R"({"status":"cancelled","token":null,"info":null})"},
      {"selected backup", reply_text(selected),
       R"({"status":"selected","token":"tok","info":{"fileName":"backup.tvb","createdAt":"2024-05-01 09:00:00",)"
       R"("appVersion":"1.0.0","schemaVersion":4,"userCount":10,"supportRecordCount":200,"staffCount":3,)"
       R"("containsSampleData":true}})"},
      {"audit entry without entity", reply_text(AuditLogSummary{5, "t", "佐藤", "backup", std::nullopt,
                                                             "backup.restore", "s", ""}),
       R"({"id":5,"occurredAt":"t","actorStaffNameSnapshot":"佐藤","entityType":"backup","entityId":null,)"
       R"("action":"backup.restore","summary":"s","userDisplayNameSnapshot":""})"},
      {"sample data not installed", reply_text(SampleDataStatus{"initial_v1", false, 0, 0, std::nullopt}),
       R"({"sampleSetCode":"initial_v1","installed":false,"sampleUserCount":0,"sampleRecordCount":0,"insertedAt":null})"},
      {"restore", reply_text(BackupRestoreResult{"2024-05-01 10:00:00", "auto.tvb"}),
       R"({"restoredAt":"2024-05-01 10:00:00","autoBackupFileName":"auto.tvb"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // On a mismatch both texts are printed, and the label from the trace tells which row of the
    // table failed.
    EXPECT_EQ(c.reply, c.text);
  }
}

TEST(ReplyText, EscapesOnlyWhatJsonRequires) {
  const struct {
    // A std::string, since one case holds a zero byte and is built with an explicit length of 4; a
    // C string would end at that byte.
    std::string text;
    // Includes the quotation marks around the value, so the search below also settles where the
    // text begins and ends.
    std::string written;
  } cases[] = {
      {"\"quoted\"", R"("\"quoted\"")"},
      {"a\\b", R"("a\\b")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1b\x1f", 4), R"("\u0000\u0001\u001b\u001f")"},
      {"/\x7f", "\"/\x7f\""},
      {"日本語のメモ", "\"日本語のメモ\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    AuditLogDetail entry;
    // Any text field would do, but the search relies on summary being followed by another key: the
    // comma it looks for is the one before "beforeData".
    entry.summary = c.text;
    const std::string reply = reply_text(entry);
    // For the text a\b the search is for "summary":"a\\b", with key and closing comma. Tying both
    // ends down keeps a partly escaped or longer value from matching.
    EXPECT_NE(reply.find("\"summary\":" + c.written + ","), std::string::npos) << reply;
  }
}

TEST(ReplyText, InvalidUtf8FromAForeignDatabaseIsReplacedNotThrown) {
  // The code holds two bytes that cannot begin a UTF-8 sequence, and the name ends in a lead byte
  // whose continuation is missing, so both a wrong byte and a cut-off one are covered.
  StaffOption option{1, "\xff\xfe", std::string("a\xc3", 2)};
  std::string reply;
  // The reply is declared outside because the macro runs its statement in a block of its own. If
  // an exception comes, the test stops here instead of comparing an empty reply.
  ASSERT_NO_THROW(reply = reply_text(option));
  // Each bad byte gives one U+FFFD, written as the three bytes ef bf bd: two for the code and one
  // after the "a", which is itself kept.
  EXPECT_EQ(reply, "{\"id\":1,\"staffCode\":\"\xef\xbf\xbd\xef\xbf\xbd\",\"displayName\":\"a\xef\xbf\xbd\"}");
}

}  // namespace
}  // namespace tv
