// The family mappings: which code and message each case answers, and which cases leave
// a line in the developer log. The messages are written out here as the page shows them,
// never taken from the constants the mappings use, so a changed byte fails a test.
#include "commands/error_mappings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "commands/command_test.h"

namespace tv {
namespace {

// Expected for a database failure of the user, staff and record families alike, and for a record
// that ran out of memory. A deliberate change of wording has to be made here and in kSaveFailed,
// or these tests fail.
constexpr std::string_view kSaveFailedText =
    "保存できませんでした。入力内容は残っています。もう一度保存してください。繰り返し失敗する場合は、アプリの管理担当者へご相談ください。";
constexpr std::string_view kAuditReadFailedText =
    "操作履歴を表示できませんでした。アプリを再起動してください。繰り返し失敗する場合は、アプリの管理担当者へご相談ください。";
// The CSV family answers this for each case but an invalid condition, so a record not found or
// stale shows it too.
constexpr std::string_view kCsvExportFailedText = "CSVを出力できませんでした。保存先を確認してください。";
constexpr std::string_view kSampleDataFailedText = "サンプルデータを追加できませんでした。アプリの管理担当者へご相談ください。";
constexpr std::string_view kSecuritySettingFailedText =
    "パスワード設定を確認できませんでした。アプリを再起動してください。繰り返し失敗する場合は、アプリの管理担当者へご相談ください。";
// Expected for the restore, and also for an inspection whose failure lies with the space or its
// own copy rather than with the chosen file.
constexpr std::string_view kBackupRestoreFailedText = "データを復元できませんでした。現在のデータは変更されていません。";
// Expected only at an inspection, and there only when the failure may be put down to the chosen
// file.
constexpr std::string_view kBackupNotValidText = "このファイルはトルバネルの有効なバックアップではありません。";
constexpr std::string_view kBackupCreateFailedText = "バックアップを作成できませんでした。保存先と空き容量を確認してください。";

using ErrorMappingsTest = test::CommandTest;

// The path in the text is a marker: a later test searches the developer log for "secret" to show
// that the detail was left out. This failure is not flagged as a lack of space, so an inspection
// answers it with kBackupNotValidText.
const DatabaseError kDbFailure = DatabaseError::sqlite("disk I/O error at /secret/path");

// Every case of every family, as the page receives it: the code, the message, and
// whether the failure is recorded in the developer log (with the operation "op").
TEST_F(ErrorMappingsTest, EveryCaseAnswersItsCodeAndTheLiteralMessage) {
  using Map = std::function<CommandError(const Application&)>;
  // One row of the table. The views may be kept because they point at string literals and
  // constants, which outlive the loop.
  struct Case {
    const char* name;
    // A function rather than a finished CommandError, so that the mapping runs inside the loop,
    // after the log was removed. Were the errors made while the table is built, the first removal
    // would wipe out all their log lines.
    Map map;
    std::string_view code;
    std::string_view message;
    // True expects exactly one log line, the code and "op"; false expects none.
    bool logged;
  };
  // The rows that use this and `record` capture them by reference, so both must be declared before
  // the table and live as long as it does.
  const auto io = BackupError::io_failure(std::make_error_code(std::errc::io_error));
  // Builds the cases that carry no text of their own; invalid and database failures have their own
  // factories.
  const auto record = [](RecordErrorKind kind) { return RecordError::of(kind); };
  // Grouped by family, because the same RecordError kind answers differently in each. Stale, for
  // example, gives "RECORD_STALE" without a log line through map_record_error, but
  // "CSV_EXPORT_FAILED" or "SAMPLE_DATA_FAILED" with one through the other two. A new error kind
  // needs a row in each family that takes it.
  const Case cases[] = {
      {"user database", [](auto& a) { return map_user_error(a, UserError::db(kDbFailure), "op"); },
       "USER_SAVE_FAILED", kSaveFailedText, true},
      {"user invalid", [](auto& a) { return map_user_error(a, UserError::invalid("表示名を入力してください。"), "op"); },
       "USER_INPUT_INVALID", "表示名を入力してください。", false},
      {"user not found", [](auto& a) { return map_user_error(a, UserError::of(UserErrorKind::NotFound), "op"); },
       "USER_NOT_FOUND", "対象の利用者が見つかりませんでした。一覧を再確認してください。", false},

      {"audit database", [](auto& a) { return map_audit_error(a, AuditError::db(kDbFailure), "op"); },
       "AUDIT_READ_FAILED", kAuditReadFailedText, true},
      {"audit invalid", [](auto& a) { return map_audit_error(a, AuditError::invalid("期間"), "op"); },
       "AUDIT_FILTER_INVALID", "期間", false},
      {"audit not found", [](auto& a) { return map_audit_error(a, AuditError::of(AuditErrorKind::NotFound), "op"); },
       "AUDIT_NOT_FOUND", "対象の操作履歴が見つかりませんでした。一覧を再確認してください。", false},

      {"staff database", [](auto& a) { return map_staff_error(a, StaffError::db(kDbFailure), "op"); },
       "STAFF_SAVE_FAILED", kSaveFailedText, true},
      {"staff invalid", [](auto& a) { return map_staff_error(a, StaffError::invalid("職員名"), "op"); },
       "STAFF_INPUT_INVALID", "職員名", false},
      {"staff not found", [](auto& a) { return map_staff_error(a, StaffError::of(StaffErrorKind::NotFound), "op"); },
       "STAFF_NOT_FOUND", "対象の職員が見つかりませんでした。一覧を再確認してください。", false},

      {"record database", [](auto& a) { return map_record_error(a, RecordError::db(kDbFailure), "op"); },
       "RECORD_SAVE_FAILED", kSaveFailedText, true},
      {"record invalid", [](auto& a) { return map_record_error(a, RecordError::invalid("記録日"), "op"); },
       "RECORD_INPUT_INVALID", "記録日", false},
      {"record not found", [&](auto& a) { return map_record_error(a, record(RecordErrorKind::NotFound), "op"); },
       "RECORD_NOT_FOUND", "対象の支援記録が見つかりませんでした。一覧を再確認してください。", false},
      {"record stale", [&](auto& a) { return map_record_error(a, record(RecordErrorKind::Stale), "op"); },
       "RECORD_STALE", "ほかの操作で記録が更新されています。一覧から開き直してください。", false},
      {"record out of memory", [&](auto& a) { return map_record_error(a, record(RecordErrorKind::OutOfMemory), "op"); },
       "RECORD_SAVE_FAILED", kSaveFailedText, true},

      {"csv database", [](auto& a) { return map_csv_error(a, RecordError::db(kDbFailure), "op"); },
       "CSV_EXPORT_FAILED", kCsvExportFailedText, true},
      {"csv invalid", [](auto& a) { return map_csv_error(a, RecordError::invalid("対象月"), "op"); },
       "CSV_CONDITION_INVALID", "対象月", false},
      {"csv not found", [&](auto& a) { return map_csv_error(a, record(RecordErrorKind::NotFound), "op"); },
       "CSV_EXPORT_FAILED", kCsvExportFailedText, true},
      {"csv stale", [&](auto& a) { return map_csv_error(a, record(RecordErrorKind::Stale), "op"); },
       "CSV_EXPORT_FAILED", kCsvExportFailedText, true},
      {"csv out of memory", [&](auto& a) { return map_csv_error(a, record(RecordErrorKind::OutOfMemory), "op"); },
       "CSV_EXPORT_FAILED", kCsvExportFailedText, true},

      {"sample database", [](auto& a) { return map_sample_data_error(a, RecordError::db(kDbFailure), "op"); },
       "SAMPLE_DATA_FAILED", kSampleDataFailedText, true},
      {"sample invalid", [](auto& a) { return map_sample_data_error(a, RecordError::invalid("件数"), "op"); },
       "SAMPLE_DATA_INVALID", "件数", false},
      {"sample not found", [&](auto& a) { return map_sample_data_error(a, record(RecordErrorKind::NotFound), "op"); },
       "SAMPLE_DATA_FAILED", kSampleDataFailedText, true},
      {"sample stale", [&](auto& a) { return map_sample_data_error(a, record(RecordErrorKind::Stale), "op"); },
       "SAMPLE_DATA_FAILED", kSampleDataFailedText, true},
      {"sample out of memory",
       [&](auto& a) { return map_sample_data_error(a, record(RecordErrorKind::OutOfMemory), "op"); },
       "SAMPLE_DATA_FAILED", kSampleDataFailedText, true},

      {"security database", [](auto& a) { return map_security_error(a, SecurityError::db(kDbFailure), "op"); },
       "SECURITY_SETTING_FAILED", kSecuritySettingFailedText, true},
      {"security invalid", [](auto& a) { return map_security_error(a, SecurityError::invalid("8文字以上"), "op"); },
       "PASSWORD_INPUT_INVALID", "8文字以上", false},
      {"security not configured",
       [](auto& a) { return map_security_error(a, SecurityError::of(SecurityErrorKind::NotConfigured), "op"); },
       "PASSWORD_NOT_CONFIGURED", "最初にパスワードを設定してください。", false},
      {"security already configured",
       [](auto& a) { return map_security_error(a, SecurityError::of(SecurityErrorKind::AlreadyConfigured), "op"); },
       "PASSWORD_ALREADY_CONFIGURED", "パスワードはすでに設定されています。", false},
      {"security wrong password",
       [](auto& a) { return map_security_error(a, SecurityError::of(SecurityErrorKind::WrongPassword), "op"); },
       "PASSWORD_INVALID", "パスワードが違います。入力内容を確認してください。", false},

      {"backup database", [](auto& a) { return map_backup_error(a, BackupError::db(kDbFailure), "op", BackupUse::Create); },
       "BACKUP_DATABASE_FAILED", kBackupCreateFailedText, true},
      {"backup io", [&](auto& a) { return map_backup_error(a, io, "op", BackupUse::Create); },
       "BACKUP_IO_FAILED", kBackupCreateFailedText, true},
      {"backup invalid", [](auto& a) { return map_backup_error(a, BackupError::invalid("古い形式"), "op", BackupUse::Create); },
       "BACKUP_INVALID", "古い形式", false},
      {"backup dialog path", [](auto& a) { return make_backup_dialog_path_error(a, "op"); },
       "BACKUP_DIALOG_PATH_FAILED", "バックアップファイルの保存先または選択ファイルを確認してください。", true},
  };
  for (const Case& c : cases) {
    // The rows share the same two expectations, so only this name tells which of them failed.
    SCOPED_TRACE(c.name);
    // Starts each row with no log, so a line left by the row before cannot be counted for this
    // one. Removing a file that does not exist is no error, which matters for the first row and
    // after unlogged ones. The rows that expect a line rely on the log being created anew under
    // its name by the next write.
    std::filesystem::remove(folder_.path() / "developer.log");
    // Calls the mapping once only, and before the log is read: a second call would add a second
    // line and fail the next check. Code and message are compared together.
    EXPECT_EQ(c.map(app()), (CommandError{std::string(c.code), std::string(c.message)}));
    // Compares the whole list, so a doubled line fails as well as a missing one. The first row
    // expects {"USER_SAVE_FAILED op"}, the second an empty list.
    EXPECT_EQ(logged(), c.logged ? std::vector<std::string>{std::string(c.code) + " op"} : std::vector<std::string>{});
  }
}

// Uses real command names and lets the log grow over seven failures, which the table test,
// removing the file for each row, does not show.
TEST_F(ErrorMappingsTest, DatabaseFailuresAnswerTheFixedTextAndAreLoggedWithoutDetail) {
  struct Case {
    CommandError error;
    std::string code;
  };
  // The mappings run here, while the array is filled. C++ evaluates a braced list from left to
  // right, so the order of the rows is also the order of the log lines expected below.
  const Case cases[] = {
      {map_user_error(app(), UserError::db(kDbFailure), "list_users"), "USER_SAVE_FAILED"},
      {map_audit_error(app(), AuditError::db(kDbFailure), "list_audit_logs"), "AUDIT_READ_FAILED"},
      {map_staff_error(app(), StaffError::db(kDbFailure), "get_staff_member"), "STAFF_SAVE_FAILED"},
      {map_record_error(app(), RecordError::db(kDbFailure), "get_support_record"), "RECORD_SAVE_FAILED"},
      {map_csv_error(app(), RecordError::db(kDbFailure), "count_support_records_for_export"), "CSV_EXPORT_FAILED"},
      {map_sample_data_error(app(), RecordError::db(kDbFailure), "install_sample_data"), "SAMPLE_DATA_FAILED"},
      {map_security_error(app(), SecurityError::db(kDbFailure), "get_auth_state"), "SECURITY_SETTING_FAILED"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.code, c.code);
  // The messages are checked by position, so moving or inserting a row above means renumbering
  // these. Rows 0, 2 and 3 share the save message.
  EXPECT_EQ(cases[0].error.message, kSaveFailedText);
  EXPECT_EQ(cases[1].error.message, kAuditReadFailedText);
  EXPECT_EQ(cases[2].error.message, kSaveFailedText);
  EXPECT_EQ(cases[3].error.message, kSaveFailedText);
  EXPECT_EQ(cases[4].error.message, kCsvExportFailedText);
  EXPECT_EQ(cases[5].error.message, kSampleDataFailedText);
  EXPECT_EQ(cases[6].error.message, kSecuritySettingFailedText);
  // One line for each row, in the order of the rows: the code, a space, the operation as it was
  // passed in.
  EXPECT_EQ(logged(), (std::vector<std::string>{
                          "USER_SAVE_FAILED list_users",
                          "AUDIT_READ_FAILED list_audit_logs",
                          "STAFF_SAVE_FAILED get_staff_member",
                          "RECORD_SAVE_FAILED get_support_record",
                          "CSV_EXPORT_FAILED count_support_records_for_export",
                          "SAMPLE_DATA_FAILED install_sample_data",
                          "SECURITY_SETTING_FAILED get_auth_state",
                      }));
  // Searches the text of the log as a whole for the marker from kDbFailure, which each of the
  // seven failures carried.
  EXPECT_EQ(developer_log().find("secret"), std::string::npos);
}

// An invalid input is for the person at the screen to correct, so its own text goes out and the
// log stays empty.
TEST_F(ErrorMappingsTest, InvalidCarriesItsTextAndIsNotLogged) {
  EXPECT_EQ(map_user_error(app(), UserError::invalid("表示名を入力してください。"), "create_user"),
            (CommandError{"USER_INPUT_INVALID", "表示名を入力してください。"}));
  // From here the text is a mere "x", as the codes are what differs between the families.
  EXPECT_EQ(map_audit_error(app(), AuditError::invalid("x"), "o").code, "AUDIT_FILTER_INVALID");
  EXPECT_EQ(map_staff_error(app(), StaffError::invalid("x"), "o").code, "STAFF_INPUT_INVALID");
  EXPECT_EQ(map_record_error(app(), RecordError::invalid("x"), "o").code, "RECORD_INPUT_INVALID");
  EXPECT_EQ(map_csv_error(app(), RecordError::invalid("x"), "o").code, "CSV_CONDITION_INVALID");
  EXPECT_EQ(map_sample_data_error(app(), RecordError::invalid("x"), "o").code, "SAMPLE_DATA_INVALID");
  EXPECT_EQ(map_security_error(app(), SecurityError::invalid("x"), "o").code, "PASSWORD_INPUT_INVALID");
  // Even at an inspection, which has a message of its own for failures, the text of the invalid
  // backup wins: "x" comes back, not kBackupNotValidText.
  EXPECT_EQ(map_backup_error(app(), BackupError::invalid("x"), "inspect_backup", BackupUse::Inspect), (CommandError{"BACKUP_INVALID", "x"}));
  // Checked once at the end, so it covers all eight calls above.
  EXPECT_EQ(developer_log(), "");
}

// These cases are ordinary answers of a command, such as a record that is gone or a wrong
// password. Each has its own code for the page to act on, and none may reach the log.
TEST_F(ErrorMappingsTest, DomainCasesAnswerTheirOwnCodes) {
  EXPECT_EQ(map_user_error(app(), UserError::of(UserError::Kind::NotFound), "get_user"),
            (CommandError{"USER_NOT_FOUND", "対象の利用者が見つかりませんでした。一覧を再確認してください。"}));
  EXPECT_EQ(map_audit_error(app(), AuditError::of(AuditError::Kind::NotFound), "o").code, "AUDIT_NOT_FOUND");
  EXPECT_EQ(map_staff_error(app(), StaffError::of(StaffError::Kind::NotFound), "o").code, "STAFF_NOT_FOUND");
  EXPECT_EQ(map_record_error(app(), RecordError::of(RecordError::Kind::NotFound), "o").code, "RECORD_NOT_FOUND");
  EXPECT_EQ(map_record_error(app(), RecordError::of(RecordError::Kind::Stale), "o"),
            (CommandError{"RECORD_STALE", "ほかの操作で記録が更新されています。一覧から開き直してください。"}));
  EXPECT_EQ(map_security_error(app(), SecurityError::of(SecurityError::Kind::NotConfigured), "o").code,
            "PASSWORD_NOT_CONFIGURED");
  EXPECT_EQ(map_security_error(app(), SecurityError::of(SecurityError::Kind::AlreadyConfigured), "o").code,
            "PASSWORD_ALREADY_CONFIGURED");
  EXPECT_EQ(map_security_error(app(), SecurityError::of(SecurityError::Kind::WrongPassword), "unlock_app"),
            (CommandError{"PASSWORD_INVALID", "パスワードが違います。入力内容を確認してください。"}));
  EXPECT_EQ(developer_log(), "");
}

// These two families have no code of their own for the kinds, so they fold them into their general
// failure and log it. One kind is tried through each here; the table test holds the remaining
// pairs.
TEST_F(ErrorMappingsTest, CsvAndSampleDataTreatNotFoundAndStaleAsFailuresAndLogThem) {
  EXPECT_EQ(map_csv_error(app(), RecordError::of(RecordError::Kind::NotFound), "export_support_records_csv").code,
            "CSV_EXPORT_FAILED");
  EXPECT_EQ(map_sample_data_error(app(), RecordError::of(RecordError::Kind::Stale), "install_sample_data").code,
            "SAMPLE_DATA_FAILED");
  EXPECT_EQ(logged(), (std::vector<std::string>{"CSV_EXPORT_FAILED export_support_records_csv",
                                                "SAMPLE_DATA_FAILED install_sample_data"}));
}

TEST_F(ErrorMappingsTest, BackupMessagesAreChosenByTheUseTheCommandNames) {
  // Holds the error by value, since many rows build theirs in place.
  struct Case {
    BackupError error;
    const char* operation;
    BackupUse use;
    const char* code;
    std::string_view message;
  };
  // Same kind as an ordinary file failure; only the error code inside tells that space ran out.
  const BackupError io = BackupError::io_failure(std::make_error_code(std::errc::no_space_on_device));
  DatabaseError full_disk = DatabaseError::sqlite("database or disk is full (code 13)");
  // Set by hand, so the row does not depend on how the flag is derived from SQLite's result.
  full_disk.no_space = true;
  BackupError own_copy_io = BackupError::io_failure(std::make_error_code(std::errc::io_error));
  // The flag is all that sets this apart from the plain io_error row. Without it an inspection
  // answers kBackupNotValidText, with it kBackupRestoreFailedText.
  own_copy_io.own_copy = true;
  BackupError own_copy_database = BackupError::db(kDbFailure);
  // The same contrast for the database: plain kDbFailure blames the chosen file at an inspection,
  // this one does not.
  own_copy_database.own_copy = true;
  // EDQUOT, an exceeded disk quota, counts as a lack of space; it is built from the raw number
  // because std::errc has no name for it. The last row pairs an inspection-like operation with
  // BackupUse::Create and expects the creation's message: the choice follows `use`, never the
  // operation's name.
  const Case cases[] = {
      {BackupError::db(kDbFailure), "restore_backup", BackupUse::Restore, "BACKUP_DATABASE_FAILED", kBackupRestoreFailedText},
      {BackupError::db(kDbFailure), "inspect_backup", BackupUse::Inspect, "BACKUP_DATABASE_FAILED", kBackupNotValidText},
      {BackupError::of(BackupError::Kind::Io), "inspect_backup", BackupUse::Inspect, "BACKUP_IO_FAILED", kBackupNotValidText},
      {BackupError::of(BackupError::Kind::Io), "get_backup_status", BackupUse::Create, "BACKUP_IO_FAILED", kBackupCreateFailedText},
      {io, "restore_backup", BackupUse::Restore, "BACKUP_IO_FAILED", kBackupRestoreFailedText},
      // The inspection's own copy finds no space: no fault of the chosen file.
      {io, "inspect_backup", BackupUse::Inspect, "BACKUP_IO_FAILED", kBackupRestoreFailedText},
      {BackupError::io_failure(std::error_code(EDQUOT, std::generic_category())), "inspect_backup", BackupUse::Inspect,
       "BACKUP_IO_FAILED", kBackupRestoreFailedText},
      {BackupError::io_failure(std::make_error_code(std::errc::io_error)), "inspect_backup", BackupUse::Inspect,
       "BACKUP_IO_FAILED", kBackupNotValidText},
      // So does SQLite, where it migrates that copy.
      {BackupError::db(full_disk), "inspect_backup", BackupUse::Inspect, "BACKUP_DATABASE_FAILED",
       kBackupRestoreFailedText},
      // Any other failure of that copy is no fault of the chosen file either.
      {own_copy_io, "inspect_backup", BackupUse::Inspect, "BACKUP_IO_FAILED", kBackupRestoreFailedText},
      {own_copy_database, "inspect_backup", BackupUse::Inspect, "BACKUP_DATABASE_FAILED", kBackupRestoreFailedText},
      {BackupError::db(kDbFailure), "create_backup", BackupUse::Create, "BACKUP_DATABASE_FAILED", kBackupCreateFailedText},
      {BackupError::db(kDbFailure), "inspect_backup_x", BackupUse::Create, "BACKUP_DATABASE_FAILED", kBackupCreateFailedText},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(map_backup_error(app(), c.error, c.operation, c.use), (CommandError{c.code, std::string(c.message)}))
        << c.operation;
  }
  // One line for each of the 13 rows, so a new row must raise this number. It has to be counted
  // before the dialog path error below adds its own line.
  EXPECT_EQ(logged().size(), 13u);
  // The operating system's error stays out of the log.
  EXPECT_EQ(developer_log().find(std::make_error_code(std::errc::no_space_on_device).message()), std::string::npos);
  EXPECT_EQ(make_backup_dialog_path_error(app(), "create_backup_path"),
            (CommandError{"BACKUP_DIALOG_PATH_FAILED", "バックアップファイルの保存先または選択ファイルを確認してください。"}));
  // New lines go to the end, so the last one belongs to the call just made.
  EXPECT_EQ(logged().back(), "BACKUP_DIALOG_PATH_FAILED create_backup_path");
}

}  // namespace
}  // namespace tv
