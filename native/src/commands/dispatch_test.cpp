// The command table through the dispatcher: name matching, argument refusals before the
// gate, the gates on a locked and an unlocked application, and the reply forms.
#include "commands/dispatch.h"
#include "commands/dispatch_internal.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <sstream>

#include <nlohmann/json.hpp>

#include "commands/command_call.h"
#include "commands/command_test.h"
#include "commands/developer_log.h"

namespace tv {

namespace {

constexpr const char* kUserInput =
    R"({"displayName":"a","realName":"","kana":"","note":"","status":"active","startDate":"","endDate":""})";
constexpr const char* kStaffInput = R"({"staffCode":"","displayName":"a","sortOrder":1,"memo":"","isArchived":false})";
constexpr const char* kRecordInput =
    R"({"userId":1,"recordDate":"2026-01-01","attendanceCode":"present","startTime":"","endTime":"",)"
    R"("workContent":"x","conditionCode":"good","moodCode":"stable","personWords":"","achievements":"",)"
    R"("difficulties":"","staffSupport":"","nextNote":"","staffId":1})";

std::string with_input(const char* input) { return std::string(R"({"input":)") + input + "}"; }

enum class Gate { Unlocked, Operator, OptionalOperator };

struct GatedCase {
  std::string name;
  std::string args;
  Gate gate;
};

std::vector<GatedCase> gated_commands() {
  return {
      {"get_database_status", "{}", Gate::Unlocked},
      {"set_current_operator", R"({"staffId":1})", Gate::Unlocked},
      {"clear_current_operator", "{}", Gate::Unlocked},
      {"get_current_operator", "{}", Gate::Unlocked},
      {"change_password",
       R"({"input":{"currentPassword":"a","newPassword":"b","newPasswordConfirmation":"b"}})", Gate::Operator},
      {"set_auto_lock_minutes", R"({"minutes":5})", Gate::Operator},
      {"get_audit_log", R"({"id":1})", Gate::Unlocked},
      {"count_support_records_for_export", R"({"filters":{}})", Gate::Unlocked},
      {"acknowledge_trial_notice", "{}", Gate::Unlocked},
      {"get_backup_status", "{}", Gate::Unlocked},
      {"restore_backup", R"({"token":"backup-1"})", Gate::Operator},
      {"list_users", "{}", Gate::Unlocked},
      {"get_user", R"({"id":1})", Gate::Unlocked},
      {"create_user", with_input(kUserInput), Gate::Operator},
      {"update_user", std::string(R"({"id":1,"input":)") + kUserInput + "}", Gate::Operator},
      {"archive_user", R"({"id":1,"reason":"r"})", Gate::Operator},
      {"list_staff_members", "{}", Gate::Unlocked},
      {"get_staff_member", R"({"id":1})", Gate::Unlocked},
      {"create_staff_member", with_input(kStaffInput), Gate::OptionalOperator},
      {"create_initial_staff_member", with_input(kStaffInput), Gate::Unlocked},
      {"update_staff_member", std::string(R"({"id":1,"input":)") + kStaffInput + "}", Gate::OptionalOperator},
      {"archive_staff_member", R"({"id":1,"reason":"r"})", Gate::OptionalOperator},
      {"list_support_records", R"({"filters":{}})", Gate::Unlocked},
      {"get_support_record", R"({"id":1})", Gate::Unlocked},
      {"create_support_record", with_input(kRecordInput), Gate::Operator},
      {"update_support_record", std::string(R"({"id":1,"input":)") + kRecordInput + "}", Gate::Operator},
      {"archive_support_record", R"({"id":1,"reason":"r"})", Gate::Operator},
      {"list_staff_options", "{}", Gate::Unlocked},
      {"list_choice_options", R"({"category":"mood"})", Gate::Unlocked},
      {"check_duplicate_support_record", with_input(kRecordInput), Gate::Unlocked},
      {"get_sample_data_status", "{}", Gate::Unlocked},
      {"install_sample_data", "{}", Gate::Operator},
      {"list_audit_logs", R"({"filters":{}})", Gate::Unlocked},
      {"export_support_records_csv", R"({"filters":{}})", Gate::Unlocked},
      {"create_backup", "{}", Gate::Operator},
      {"inspect_backup", "{}", Gate::Unlocked},
  };
}

const std::string kAuthRequired =
    R"({"code":"AUTH_REQUIRED","message":"ロックされています。パスワードを入力して解除してください。"})";
const std::string kOperatorRequired =
    R"({"code":"OPERATOR_REQUIRED","message":"重要な操作の前に、現在の操作職員を選択してください。"})";
const std::string kAuthStateFailed =
    R"({"code":"AUTH_STATE_FAILED","message":"ロック状態を確認できませんでした。アプリを再起動してください。"})";

class DispatchTest : public test::CommandTest {
 protected:
  DispatchTest() : CommandTest("data") {}

  void unlock(bool with_operator) {
    (*app_).auth().with([&](AuthFields& f) {
      f.unlocked = true;
      if (with_operator) f.current_operator = CurrentOperator{1, "職員"};
    });
  }
  bool database_exists() const {
    return std::filesystem::exists(folder_.path() / "data" / "torva_nelis_quamo.sqlite3");
  }
};

TEST_F(DispatchTest, NamesMatchExactly) {
  EXPECT_TRUE(is_known_command("get_app_info"));
  EXPECT_TRUE(is_known_command("count_support_records_for_export"));
  using namespace std::string_view_literals;
  for (std::string_view name : {"Get_app_info"sv, "get_app_info "sv, " get_app_info"sv, "get_app"sv, ""sv,
                                "lock"sv, "get_app_info\0x"sv}) {
    EXPECT_FALSE(is_known_command(name)) << name;
    EXPECT_FALSE(dispatch_command((*app_), name, "{}").has_value()) << name;
  }
  EXPECT_EQ(not_found_error("Lock_app").json, R"("Command Lock_app not found")");
  EXPECT_FALSE(not_found_error("x").ok);
}

TEST_F(DispatchTest, OnlyTheThreeDialogCommandsRunAsTasks) {
  int dialog = 0;
  for (const auto& c : gated_commands()) dialog += is_dialog_command(c.name) ? 1 : 0;
  EXPECT_EQ(dialog, 3);
  EXPECT_TRUE(is_dialog_command("export_support_records_csv"));
  EXPECT_TRUE(is_dialog_command("create_backup"));
  EXPECT_TRUE(is_dialog_command("inspect_backup"));
  EXPECT_FALSE(is_dialog_command("restore_backup"));
}

TEST_F(DispatchTest, EveryGatedCommandAnswersAuthRequiredWhileLockedAndOpensNothing) {
  for (const auto& c : gated_commands()) {
    CommandOutcome outcome = call_text(c.name, c.args);
    EXPECT_FALSE(outcome.ok) << c.name;
    EXPECT_EQ(outcome.json, kAuthRequired) << c.name;
  }
  EXPECT_FALSE(database_exists());
  EXPECT_EQ(developer_log(), "");
}

TEST_F(DispatchTest, OperatorCommandsNeedAnOperatorOnceUnlocked) {
  unlock(false);
  for (const auto& c : gated_commands()) {
    if (c.gate != Gate::Operator) continue;
    EXPECT_EQ(call_text(c.name, c.args).json, kOperatorRequired) << c.name;
  }
  EXPECT_FALSE(database_exists());
}

TEST_F(DispatchTest, BrokenLockStateRefusesEveryGateAndLockApp) {
  (*app_).auth().mark_broken_for_test();
  for (const auto& c : gated_commands()) EXPECT_EQ(call_text(c.name, c.args).json, kAuthStateFailed) << c.name;
  EXPECT_EQ(call_text("lock_app", "{}").json, kAuthStateFailed);
}

TEST_F(DispatchTest, UnreadableArgumentsAreRefusedBeforeTheGateAndNotLogged) {
  struct Case {
    const char* name;
    const char* args;
    const char* expected;
  };
  const Case cases[] = {
      {"get_user", R"({"id":"5"})", "invalid args `id` for command `get_user`: "},
      {"get_user", R"({"id":5.0})", "invalid args `id` for command `get_user`: "},
      {"get_user", R"({})", "invalid args `id` for command `get_user`: command get_user missing required key id"},
      {"update_user", R"({"id":"x","input":3})", "invalid args `id` for command `update_user`: "},
      {"create_user", R"({"input":{"displayName":"a","realName":"","note":"","status":"active","startDate":"","endDate":""}})",
       "invalid args `input` for command `create_user`: missing field `kana`"},
      {"export_support_records_csv", R"({"filters":5})", "invalid args `filters` for command `export_support_records_csv`: "},
      {"list_support_records", R"({"filters":null})", "invalid args `filters` for command `list_support_records`: "},
      {"unlock_app", R"({"password":1})", "invalid args `password` for command `unlock_app`: "},
      {"set_auto_lock_minutes", R"({"minutes":9223372036854775808})",
       "invalid args `minutes` for command `set_auto_lock_minutes`: "},
      {"get_audit_log", "[1]", "invalid args `id` for command `get_audit_log`: command get_audit_log missing required key id"},
  };
  for (const Case& c : cases) {
    CommandOutcome outcome = call_text(c.name, c.args);
    EXPECT_FALSE(outcome.ok);
    // A bare JSON string, not an error object.
    auto value = nlohmann::json::parse(outcome.json);
    ASSERT_TRUE(value.is_string()) << outcome.json;
    EXPECT_EQ(value.get<std::string>().rfind(c.expected, 0), 0u) << value.get<std::string>();
  }
  EXPECT_EQ(developer_log(), "");
}

TEST_F(DispatchTest, AbsentOrNullExcludeIdIsReadAsNone) {
  EXPECT_EQ(call_text("check_duplicate_support_record", with_input(kRecordInput)).json, kAuthRequired);
  EXPECT_EQ(call_text("check_duplicate_support_record",
                 std::string(R"({"excludeId":null,"input":)") + kRecordInput + "}").json,
            kAuthRequired);
  auto refused = call_text("check_duplicate_support_record", std::string(R"({"excludeId":"3","input":)") + kRecordInput + "}");
  EXPECT_TRUE(nlohmann::json::parse(refused.json).is_string());
}

TEST_F(DispatchTest, ArgumentsThatAreNotJsonAreRefused) {
  CommandOutcome outcome = call_text("lock_app", "{not json");
  EXPECT_FALSE(outcome.ok);
  EXPECT_TRUE(nlohmann::json::parse(outcome.json).is_string());
}

TEST_F(DispatchTest, LockAppAnswersNullAndKeepsTheCounters) {
  unlock(true);
  (*app_).auth().with([](AuthFields& f) {
    f.failed_attempts = 3;
    f.locked_until = 99;
  });
  CommandOutcome outcome = call_text("lock_app", "{}");
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.json, "null");
  EXPECT_EQ(call_text("lock_app", "{}").json, "null");  // already locked
  (*app_).auth().with([](AuthFields& f) {
    EXPECT_FALSE(f.unlocked);
    EXPECT_FALSE(f.current_operator.has_value());
    EXPECT_EQ(f.failed_attempts, 3u);
    EXPECT_EQ(f.locked_until, 99u);
  });
  EXPECT_FALSE(database_exists());
}

TEST_F(DispatchTest, DatabaseStatusOnceUnlocked) {
  unlock(false);
  CommandOutcome outcome = call_text("get_database_status", "{}");
  ASSERT_TRUE(outcome.ok) << outcome.json;
  const std::string folder = (folder_.path() / "data").string();
  EXPECT_EQ(outcome.json,
            R"({"initialized":true,"databaseFileName":"torva_nelis_quamo.sqlite3",)"
            R"("databaseFolderLabel":"アプリ専用データフォルダ","databaseFolderPath":")" + folder +
                R"(","tables":["app_settings","audit_logs","choice_options","sample_data_runs",)"
                R"("schema_migrations","security_settings","staff_members","support_records","users"],)"
                R"("staffCount":0,"choiceCount":15})");
}

TEST_F(DispatchTest, DatabaseStatusFailureIsLoggedWithTheCommandName) {
  unlock(false);
  std::filesystem::create_directories(folder_.path() / "data" / "torva_nelis_quamo.sqlite3");
  CommandOutcome outcome = call_text("get_database_status", "{}");
  EXPECT_EQ(outcome.json,
            R"({"code":"DB_INIT_FAILED","message":"データの初期設定に失敗しました。アプリを再起動してください。)"
            R"(繰り返し失敗する場合は、アプリの管理担当者へご相談ください。"})");
  const std::string log = developer_log();
  EXPECT_NE(log.find("\terror_code=DB_INIT_FAILED\toperation=get_database_status\n"), std::string::npos) << log;
  EXPECT_EQ(log.rfind("occurred_at=", 0), 0u);
}

TEST_F(DispatchTest, DatabaseStatusWithAFolderThatCannotBeCreatedLogsNothing) {
  unlock(false);
  std::ofstream(folder_.path() / "blocker") << "x";
  auto blocked = test::make_application(folder_.path() / "blocker" / "data");
  blocked->auth().with([](AuthFields& f) { f.unlocked = true; });
  auto outcome = dispatch_command(*blocked, "get_database_status", "{}");
  ASSERT_TRUE(outcome);
  EXPECT_NE(outcome->json.find("DB_INIT_FAILED"), std::string::npos);
}

CommandOutcome throwing_command(CommandCall&) { throw std::runtime_error("a fault"); }
CommandOutcome throwing_anything(CommandCall&) { throw 42; }

TEST(DispatchGuard, ACommandThatThrowsIsAnsweredAndLogged) {
  test::TempFolder temp;
  auto app = test::make_application(temp.path());
  const nlohmann::json args = nlohmann::json::object();
  for (auto run : {throwing_command, throwing_anything}) {
    CommandOutcome outcome = run_command_guarded(*app, "list_users", args, run);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(nlohmann::json::parse(outcome.json).at("code"), "COMMAND_FAILED");
  }
  const std::string log = test::file_bytes(temp.path() / kDeveloperLogFileName);
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = log.find("error_code=COMMAND_FAILED\toperation=list_users\n", at)) != std::string::npos;
       ++at) {
    ++lines;
  }
  EXPECT_EQ(lines, 2u) << log;
}

}  // namespace
}  // namespace tv
