// Every command that opens the live database, on a file whose schema lost
// `staff_members` while its migrations stay recorded: the opening fails as the database
// status does, so each command answers its own database failure (and logs it) instead
// of working on what is left, and nothing is written.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include <nlohmann/json.hpp>

#include "store/database.h"
#include "commands/command_test.h"

namespace tv {
namespace {

using nlohmann::json;

// Damages the schema once in the fixture, then sends a table of commands one after another to that
// same file and compares each reply and log line with the row's exact text. The file is not
// repaired between rows, so the rows share one database, one session state and one chosen path.
// Each pass therefore resets the dialog answer, the developer log and the session before its call.
// When the loop is over, a read-only connection counts rows to show that none of the calls left
// data behind. The expected texts are spelled out here, so a change of wording in the application
// must be repeated in these constants.
constexpr const char* kSaveFailed =
    "保存できませんでした。入力内容は残っています。もう一度保存してください。繰り返し失敗する場合は、"
    "アプリの管理担当者へご相談ください。";
constexpr const char* kAuditFailed =
    "操作履歴を表示できませんでした。アプリを再起動してください。繰り返し失敗する場合は、アプリの管理担当者へご相談ください。";
constexpr const char* kSecurityFailed =
    "パスワード設定を確認できませんでした。アプリを再起動してください。繰り返し失敗する場合は、"
    "アプリの管理担当者へご相談ください。";
// Shared by the count and the export. The export plans its file before it opens the save dialog,
// so with this schema it fails while the dialog is still closed.
constexpr const char* kCsvFailed = "CSVを出力できませんでした。保存先を確認してください。";
constexpr const char* kSampleFailed = "サンプルデータを追加できませんでした。アプリの管理担当者へご相談ください。";
// Shared by two codes, BACKUP_DATABASE_FAILED for the status and BACKUP_CREATE_FAILED for the
// backup itself, so the message alone does not tell which command failed.
constexpr const char* kBackupFailed = "バックアップを作成できませんでした。保存先と空き容量を確認してください。";
constexpr const char* kInitFailed =
    "データの初期設定に失敗しました。アプリを再起動してください。繰り返し失敗する場合は、アプリの管理担当者へご相談ください。";

class BrokenSchemaTest : public test::CommandTest {
 protected:
  void SetUp() override {
    // This opening must come before the damage: it succeeds only while the schema is whole. The
    // connection is local to SetUp, so the commands do not reuse it.
    auto db = open_database(*app_);
    ASSERT_TRUE(db.has_value());
    ASSERT_TRUE(db->exec("PRAGMA foreign_keys = OFF; DROP TABLE staff_members").has_value());
  }

  // Unlocked with an operator, so that every gate lets the command through (a failed
  // unlock locks the application).
  void unlock() {
    app_->auth().with([](AuthFields& fields) {
      // The reset comes first, since it would wipe the two assignments below; it clears whatever
      // the previous command left in the session.
      fields = AuthFields{};
      fields.unlocked = true;
      // The operator exists only in memory: the table that would hold staff id 1 has been dropped.
      fields.current_operator = CurrentOperator{1, "山田"};
    });
  }
};

TEST_F(BrokenSchemaTest, EveryCommandAnswersItsDatabaseFailure) {
  const json user = {{"displayName", "さくら"}, {"realName", ""}, {"kana", ""}, {"note", ""},
                     {"status", "active"},     {"startDate", ""}, {"endDate", ""}};
  // Serves create, update and the duplicate check. Ids 1 name no stored user or staff member, but
  // the expected RECORD_SAVE_FAILED must come before that could matter.
  const json record = {{"userId", 1},        {"recordDate", "2026-01-01"}, {"attendanceCode", "present"},
                       {"startTime", ""},    {"endTime", ""},              {"workContent", "x"},
                       {"conditionCode", "good"}, {"moodCode", "stable"},  {"personWords", ""},
                       {"achievements", ""}, {"difficulties", ""},         {"staffSupport", ""},
                       {"nextNote", ""},     {"staffId", 1}};
  const json password = {{"password", test::kTestPassword}, {"passwordConfirmation", test::kTestPassword}};
  // No password is stored, so the current one has nothing to match; the expected
  // SECURITY_SETTING_FAILED means the reply is about the database and not a verdict on the
  // password.
  const json new_password = {{"currentPassword", test::kTestPassword},
                             {"newPassword", "Another-Pass-99"},
                             {"newPasswordConfirmation", "Another-Pass-99"}};
  // An empty object, {}, where a default-constructed json would be null.
  const json none = json::object();
  const json by_id = {{"id", 1}};
  const json archive = {{"id", 1}, {"reason", "退所"}};
  // Nests the empty object under the argument's name, giving {"filters":{}}, which selects without
  // any condition.
  const json filters = {{"filters", none}};
  // One row per call. The logged operation is usually the command's name, but create_backup logs
  // create_backup_init, so it is written out and not derived from the command.
  const struct {
    const char* command;
    json args;
    const char* code;  // nullptr: the reply is the bare message
    const char* message;
    const char* logged;  // the developer-log line's "code operation"
  } cases[] = {
      {"get_app_info", none, nullptr, "アプリ情報を確認できませんでした。アプリを再起動してください。",
       "APP_INFO_FAILED get_app_info"},
      {"get_auth_state", none, "SECURITY_SETTING_FAILED", kSecurityFailed, "SECURITY_SETTING_FAILED get_auth_state"},
      {"setup_password", {{"input", password}}, "SECURITY_SETTING_FAILED", kSecurityFailed,
       "SECURITY_SETTING_FAILED setup_password"},
      {"unlock_app", {{"password", test::kTestPassword}}, "SECURITY_SETTING_FAILED", kSecurityFailed,
       "SECURITY_SETTING_FAILED unlock_app"},
      {"change_password", {{"input", new_password}}, "SECURITY_SETTING_FAILED", kSecurityFailed,
       "SECURITY_SETTING_FAILED change_password"},
      {"set_auto_lock_minutes", {{"minutes", 5}}, "SECURITY_SETTING_FAILED", kSecurityFailed,
       "SECURITY_SETTING_FAILED set_auto_lock_minutes"},
      {"get_database_status", none, "DB_INIT_FAILED", kInitFailed, "DB_INIT_FAILED get_database_status"},
      {"acknowledge_trial_notice", none, "TRIAL_NOTICE_ACK_FAILED", "確認状態を保存できませんでした。もう一度お試しください。",
       "TRIAL_NOTICE_ACK_FAILED acknowledge_trial_notice"},
      {"list_users", none, "USER_SAVE_FAILED", kSaveFailed, "USER_SAVE_FAILED list_users"},
      {"get_user", by_id, "USER_SAVE_FAILED", kSaveFailed, "USER_SAVE_FAILED get_user"},
      {"create_user", {{"input", user}}, "USER_SAVE_FAILED", kSaveFailed, "USER_SAVE_FAILED create_user"},
      {"update_user", {{"id", 1}, {"input", user}}, "USER_SAVE_FAILED", kSaveFailed, "USER_SAVE_FAILED update_user"},
      {"archive_user", archive, "USER_SAVE_FAILED", kSaveFailed, "USER_SAVE_FAILED archive_user"},
      {"get_audit_log", by_id, "AUDIT_READ_FAILED", kAuditFailed, "AUDIT_READ_FAILED get_audit_log"},
      {"list_audit_logs", filters, "AUDIT_READ_FAILED", kAuditFailed, "AUDIT_READ_FAILED list_audit_logs"},
      {"list_staff_members", none, "STAFF_SAVE_FAILED", kSaveFailed, "STAFF_SAVE_FAILED list_staff_members"},
      {"get_staff_member", by_id, "STAFF_SAVE_FAILED", kSaveFailed, "STAFF_SAVE_FAILED get_staff_member"},
      {"create_staff_member", {{"input", staff_input("佐藤")}}, "STAFF_SAVE_FAILED", kSaveFailed,
       "STAFF_SAVE_FAILED create_staff_member"},
      {"update_staff_member", {{"id", 1}, {"input", staff_input("佐藤")}}, "STAFF_SAVE_FAILED", kSaveFailed,
       "STAFF_SAVE_FAILED update_staff_member"},
      {"archive_staff_member", archive, "STAFF_SAVE_FAILED", kSaveFailed, "STAFF_SAVE_FAILED archive_staff_member"},
      {"set_current_operator", {{"staffId", 1}}, "STAFF_SAVE_FAILED", kSaveFailed,
       "STAFF_SAVE_FAILED set_current_operator"},
      {"create_initial_staff_member", {{"input", staff_input("佐藤")}}, "STAFF_SAVE_FAILED", kSaveFailed,
       "STAFF_SAVE_FAILED create_initial_staff_member"},
      {"list_support_records", filters, "RECORD_SAVE_FAILED", kSaveFailed, "RECORD_SAVE_FAILED list_support_records"},
      {"get_support_record", by_id, "RECORD_SAVE_FAILED", kSaveFailed, "RECORD_SAVE_FAILED get_support_record"},
      {"create_support_record", {{"input", record}}, "RECORD_SAVE_FAILED", kSaveFailed,
       "RECORD_SAVE_FAILED create_support_record"},
      {"update_support_record", {{"id", 1}, {"input", record}}, "RECORD_SAVE_FAILED", kSaveFailed,
       "RECORD_SAVE_FAILED update_support_record"},
      {"archive_support_record", archive, "RECORD_SAVE_FAILED", kSaveFailed,
       "RECORD_SAVE_FAILED archive_support_record"},
      {"check_duplicate_support_record", {{"input", record}}, "RECORD_SAVE_FAILED", kSaveFailed,
       "RECORD_SAVE_FAILED check_duplicate_support_record"},
      {"list_staff_options", none, "RECORD_SAVE_FAILED", kSaveFailed, "RECORD_SAVE_FAILED list_staff_options"},
      {"list_choice_options", {{"category", "mood"}}, "RECORD_SAVE_FAILED", kSaveFailed,
       "RECORD_SAVE_FAILED list_choice_options"},
      {"count_support_records_for_export", filters, "CSV_EXPORT_FAILED", kCsvFailed,
       "CSV_EXPORT_FAILED count_support_records_for_export"},
      {"export_support_records_csv", filters, "CSV_EXPORT_FAILED", kCsvFailed,
       "CSV_EXPORT_FAILED export_support_records_csv"},
      {"get_sample_data_status", none, "SAMPLE_DATA_FAILED", kSampleFailed, "SAMPLE_DATA_FAILED get_sample_data_status"},
      {"install_sample_data", none, "SAMPLE_DATA_FAILED", kSampleFailed, "SAMPLE_DATA_FAILED install_sample_data"},
      {"get_backup_status", none, "BACKUP_DATABASE_FAILED", kBackupFailed, "BACKUP_DATABASE_FAILED get_backup_status"},
      {"create_backup", none, "BACKUP_CREATE_FAILED", kBackupFailed, "BACKUP_CREATE_FAILED create_backup_init"},
  };
  // Never created by the test itself. A command that wrote it would also fail the check for the
  // rows after it, so the first row reported is the one to look at.
  const std::filesystem::path chosen = folder_ / "chosen";
  for (const auto& c : cases) {
    // A file dialog, should one open, answers a path beside the data folder.
    dialogs_.answers.assign({DialogAnswer::path(chosen.string())});
    // Leaves only the coming call's lines in the log; removing a file that is not there is no
    // error.
    std::filesystem::remove(data_ / "developer.log");
    unlock();
    CommandOutcome outcome = call(c.command, c.args);
    EXPECT_FALSE(outcome.ok) << c.command << ": " << outcome.json;
    // A row with a code expects an object of code and message; get_app_info, whose code is
    // nullptr, expects a plain JSON string.
    const json expected = c.code ? json{{"code", c.code}, {"message", c.message}} : json(c.message);
    EXPECT_EQ(json::parse(outcome.json), expected) << c.command;
    // Compares the whole list, so a missing line fails as well as a second one.
    EXPECT_EQ(logged(), std::vector<std::string>{c.logged}) << c.command;
    EXPECT_FALSE(std::filesystem::exists(chosen)) << c.command << " wrote the chosen file";
  }

  // Nothing was written: no password, no user, no audit entry.
  auto db = Connection::open(data_ / kDatabaseFileName, SQLITE_OPEN_READONLY);
  // Connection::open is used because open_database fails on this schema. Read-only mode does not
  // create a missing file, and the assertion stops the test before db is dereferenced.
  ASSERT_TRUE(db.has_value());
  // Only keys that begin with "password" are counted, so other settings may exist. A query that
  // fails gives -1, which cannot pass for the expected 0.
  EXPECT_EQ(query_int64(*db, "SELECT COUNT(*) FROM security_settings WHERE key LIKE 'password%'").value_or(-1), 0);
  EXPECT_EQ(query_int64(*db, "SELECT COUNT(*) FROM users").value_or(-1), 0);
  EXPECT_EQ(query_int64(*db, "SELECT COUNT(*) FROM audit_logs").value_or(-1), 0);
}

}  // namespace
}  // namespace tv
