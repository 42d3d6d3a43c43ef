// The family mappings and the developer log: which code and message each case answers,
// and which cases leave a log line.
#include "commands/command_error.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "store/test_folder.h"
#include "commands/test_application.h"
#include "commands/developer_log.h"

namespace tv {
namespace {

class CommandErrorTest : public ::testing::Test {
 protected:
  std::string log() const {
    std::ifstream in(folder_.path() / "developer.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The log lines without their time, one "code operation" per line.
  std::vector<std::string> logged() const {
    std::vector<std::string> lines;
    std::istringstream in(log());
    for (std::string line; std::getline(in, line);) {
      auto code = line.find("\terror_code=");
      auto op = line.find("\toperation=");
      lines.push_back(line.substr(code + 12, op - code - 12) + " " + line.substr(op + 11));
    }
    return lines;
  }
  const Application& app() { return (*app_); }

  test::TempFolder folder_;
  std::unique_ptr<Application> app_ = test::make_application(folder_.path());
};

const DatabaseError kDbFailure = DatabaseError::sqlite("disk I/O error at /secret/path");

TEST_F(CommandErrorTest, DatabaseFailuresAnswerTheFixedTextAndAreLoggedWithoutDetail) {
  struct Case {
    CommandError error;
    std::string code;
  };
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
  EXPECT_EQ(cases[0].error.message, messages::kSaveFailed);
  EXPECT_EQ(cases[1].error.message, messages::kAuditReadFailed);
  EXPECT_EQ(cases[2].error.message, messages::kSaveFailed);
  EXPECT_EQ(cases[4].error.message, messages::kCsvExportFailed);
  EXPECT_EQ(cases[5].error.message, messages::kSampleDataFailed);
  EXPECT_EQ(cases[6].error.message, messages::kSecuritySettingFailed);
  EXPECT_EQ(logged(), (std::vector<std::string>{
                          "USER_SAVE_FAILED list_users",
                          "AUDIT_READ_FAILED list_audit_logs",
                          "STAFF_SAVE_FAILED get_staff_member",
                          "RECORD_SAVE_FAILED get_support_record",
                          "CSV_EXPORT_FAILED count_support_records_for_export",
                          "SAMPLE_DATA_FAILED install_sample_data",
                          "SECURITY_SETTING_FAILED get_auth_state",
                      }));
  EXPECT_EQ(log().find("secret"), std::string::npos);
}

TEST_F(CommandErrorTest, InvalidCarriesItsTextAndIsNotLogged) {
  EXPECT_EQ(map_user_error(app(), UserError::invalid("表示名を入力してください。"), "create_user"),
            (CommandError{"USER_INPUT_INVALID", "表示名を入力してください。"}));
  EXPECT_EQ(map_audit_error(app(), AuditError::invalid("x"), "o").code, "AUDIT_FILTER_INVALID");
  EXPECT_EQ(map_staff_error(app(), StaffError::invalid("x"), "o").code, "STAFF_INPUT_INVALID");
  EXPECT_EQ(map_record_error(app(), RecordError::invalid("x"), "o").code, "RECORD_INPUT_INVALID");
  EXPECT_EQ(map_csv_error(app(), RecordError::invalid("x"), "o").code, "CSV_CONDITION_INVALID");
  EXPECT_EQ(map_sample_data_error(app(), RecordError::invalid("x"), "o").code, "SAMPLE_DATA_INVALID");
  EXPECT_EQ(map_security_error(app(), SecurityError::invalid("x"), "o").code, "PASSWORD_INPUT_INVALID");
  EXPECT_EQ(map_backup_error(app(), BackupError::invalid("x"), "inspect_backup"), (CommandError{"BACKUP_INVALID", "x"}));
  EXPECT_EQ(log(), "");
}

TEST_F(CommandErrorTest, DomainCasesAnswerTheirOwnCodes) {
  EXPECT_EQ(map_user_error(app(), UserError::of(UserError::Kind::NotFound), "get_user"),
            (CommandError{"USER_NOT_FOUND", std::string(messages::kUserNotFound)}));
  EXPECT_EQ(map_audit_error(app(), AuditError::of(AuditError::Kind::NotFound), "o").code, "AUDIT_NOT_FOUND");
  EXPECT_EQ(map_staff_error(app(), StaffError::of(StaffError::Kind::NotFound), "o").code, "STAFF_NOT_FOUND");
  EXPECT_EQ(map_record_error(app(), RecordError::of(RecordError::Kind::NotFound), "o").code, "RECORD_NOT_FOUND");
  EXPECT_EQ(map_record_error(app(), RecordError::of(RecordError::Kind::Stale), "o"),
            (CommandError{"RECORD_STALE", std::string(messages::kRecordStale)}));
  EXPECT_EQ(map_security_error(app(), SecurityError::of(SecurityError::Kind::NotConfigured), "o").code,
            "PASSWORD_NOT_CONFIGURED");
  EXPECT_EQ(map_security_error(app(), SecurityError::of(SecurityError::Kind::AlreadyConfigured), "o").code,
            "PASSWORD_ALREADY_CONFIGURED");
  EXPECT_EQ(map_security_error(app(), SecurityError::of(SecurityError::Kind::WrongPassword), "unlock_app"),
            (CommandError{"PASSWORD_INVALID", std::string(messages::kPasswordInvalid)}));
  EXPECT_EQ(log(), "");
}

TEST_F(CommandErrorTest, CsvAndSampleDataTreatNotFoundAndStaleAsFailuresAndLogThem) {
  EXPECT_EQ(map_csv_error(app(), RecordError::of(RecordError::Kind::NotFound), "export_support_records_csv").code,
            "CSV_EXPORT_FAILED");
  EXPECT_EQ(map_sample_data_error(app(), RecordError::of(RecordError::Kind::Stale), "install_sample_data").code,
            "SAMPLE_DATA_FAILED");
  EXPECT_EQ(logged(), (std::vector<std::string>{"CSV_EXPORT_FAILED export_support_records_csv",
                                                "SAMPLE_DATA_FAILED install_sample_data"}));
}

TEST_F(CommandErrorTest, BackupMessagesAreChosenByTheWholeOperationName) {
  struct Case {
    BackupError error;
    const char* operation;
    const char* code;
    std::string_view message;
  };
  const Case cases[] = {
      {BackupError::db(kDbFailure), "restore_backup", "BACKUP_DATABASE_FAILED", messages::kBackupRestoreFailed},
      {BackupError::db(kDbFailure), "inspect_backup", "BACKUP_DATABASE_FAILED", messages::kBackupNotValid},
      {BackupError::of(BackupError::Kind::Io), "inspect_backup", "BACKUP_IO_FAILED", messages::kBackupNotValid},
      {BackupError::of(BackupError::Kind::Io), "get_backup_status", "BACKUP_IO_FAILED", messages::kBackupCreateFailed},
      {BackupError::db(kDbFailure), "create_backup", "BACKUP_DATABASE_FAILED", messages::kBackupCreateFailed},
      {BackupError::db(kDbFailure), "inspect_backup_x", "BACKUP_DATABASE_FAILED", messages::kBackupCreateFailed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(map_backup_error(app(), c.error, c.operation), (CommandError{c.code, std::string(c.message)}))
        << c.operation;
  }
  EXPECT_EQ(logged().size(), 6u);
  EXPECT_EQ(make_backup_dialog_path_error(app(), "create_backup_path"),
            (CommandError{"BACKUP_DIALOG_PATH_FAILED", std::string(messages::kBackupDialogPathFailed)}));
  EXPECT_EQ(logged().back(), "BACKUP_DIALOG_PATH_FAILED create_backup_path");
}

TEST_F(CommandErrorTest, ErrorObjectsPutCodeBeforeMessage) {
  EXPECT_EQ(command_error_to_invoke_error({"X_Y", "a\"b\\c\n"}), R"({"code":"X_Y","message":"a\"b\\c\n"})");
  EXPECT_EQ(async_command_error_to_invoke_error({"Z", "日本"}), R"({"code":"Z","message":"日本"})");
}

TEST(DeveloperLogTest, LineFormat) {
  EXPECT_EQ(developer_log_line("17", "DB_INIT_FAILED", "startup"),
            "occurred_at=17\terror_code=DB_INIT_FAILED\toperation=startup\n");
}

TEST_F(CommandErrorTest, LogIsAppendedAndItsFolderCreated) {
  auto nested = test::make_application(folder_.path() / "a" / "b");
  write_developer_log(*nested, "ONE", "first");
  write_developer_log(*nested, "TWO", "second");
  std::ifstream in(folder_.path() / "a" / "b" / "developer.log");
  std::string first, second, third;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_NE(first.find("\terror_code=ONE\toperation=first"), std::string::npos);
  EXPECT_NE(second.find("\terror_code=TWO\toperation=second"), std::string::npos);
  EXPECT_FALSE(std::getline(in, third));
}

TEST_F(CommandErrorTest, LogFailuresAreIgnored) {
  std::ofstream(folder_.path() / "file") << "x";
  auto blocked = test::make_application(folder_.path() / "file" / "sub");
  write_developer_log(*blocked, "X", "y");  // the folder cannot be created: nothing happens
  auto unresolved = test::make_unresolvable_application();
  write_developer_log(*unresolved, "X", "y");
  SUCCEED();
}

}  // namespace
}  // namespace tv
