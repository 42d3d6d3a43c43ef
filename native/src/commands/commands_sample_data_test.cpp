// The two sample-data commands through the dispatcher: their gates, their replies with
// the keys in order, and their failures as {code, message}, with the database failures
// (and only those) recorded in the developer log under the command's name.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "store/database.h"
#include "commands/command_test.h"

namespace tv {
namespace {

using nlohmann::json;

// Checks the sample data commands through the dispatcher, from a fresh setup to a completed,
// refused or failed install. Replies are mostly compared as exact text, and this constant is the
// status expected while nothing is installed, so it also shows that a refused install wrote
// nothing. Faults are made by changing the database directly through exec, after SetUp has created
// the password and the operator. The developer log is then read to tell logged failures from
// unlogged ones.
constexpr const char* kNotInstalled =
    R"({"sampleSetCode":"initial_v1","installed":false,"sampleUserCount":0,"sampleRecordCount":0,"insertedAt":null})";
constexpr const char* kFailedMessage = "サンプルデータを追加できませんでした。アプリの管理担当者へご相談ください。";

// An unlocked application whose operator was made by the initial staff creation.
class SampleDataCommandsTest : public test::CommandTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    ASSERT_TRUE(setup_password().ok);
    ASSERT_TRUE(create_initial_staff().ok);
  }

  // A batch run on a connection of the store's kind.
  void exec(std::string_view sql) {
    // This connection closes when the helper returns, so the change must live in the database file
    // to reach the commands, as the updated row, trigger and renamed table below do.
    auto db = open_database(*app_);
    ASSERT_TRUE(db.has_value());
    ASSERT_TRUE(db->exec(sql).has_value()) << sql;
  }
};

TEST_F(SampleDataCommandsTest, InstallsOnceAndAnswersTheStatus) {
  CommandOutcome before = call("get_sample_data_status");
  ASSERT_TRUE(before.ok);
  EXPECT_EQ(before.json, kNotInstalled);

  CommandOutcome installed = call("install_sample_data");
  ASSERT_TRUE(installed.ok) << installed.json;
  json reply = json::parse(installed.json);
  // The time differs from run to run, so it is taken from the reply and spliced into the expected
  // text; everything around it is still compared exactly.
  const std::string inserted_at = reply["insertedAt"].get<std::string>();
  EXPECT_EQ(installed.json,
            R"({"sampleSetCode":"initial_v1","installed":true,"sampleUserCount":3,"sampleRecordCount":10,"insertedAt":")" +
                inserted_at + R"("})");
  EXPECT_EQ(call("get_sample_data_status").json, installed.json);
  // A second install answers with the first one's counts and time. The single audit entry and the
  // 10 records below show that it added nothing.
  EXPECT_EQ(call("install_sample_data").json, installed.json);

  json log = json::parse(call("list_audit_logs", {{"filters", {{"entityType", "sample_data"}}}}).json);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["actorStaffNameSnapshot"], "山田");
  EXPECT_EQ(json::parse(call("list_support_records", {{"filters", json::object()}}).json).size(), 10u);
  EXPECT_EQ(developer_log(), "");
}

TEST_F(SampleDataCommandsTest, TheGatesComeFirstAndWriteNothing) {
  ASSERT_TRUE(call("clear_current_operator").ok);
  CommandOutcome refused = call("install_sample_data");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(json::parse(refused.json)["code"], "OPERATOR_REQUIRED");
  EXPECT_EQ(call("get_sample_data_status").json, kNotInstalled);

  ASSERT_TRUE(call("lock_app").ok);
  for (const char* name : {"get_sample_data_status", "install_sample_data"}) {
    CommandOutcome locked = call(name);
    EXPECT_FALSE(locked.ok) << name;
    EXPECT_EQ(json::parse(locked.json)["code"], "AUTH_REQUIRED") << name;
  }
  // The status cannot be read while locked, so the app is unlocked again to see that the refused
  // installs left no data.
  ASSERT_TRUE(call("unlock_app", {{"password", "Correct-Horse-42"}}).ok);
  EXPECT_EQ(call("get_sample_data_status").json, kNotInstalled);
}

TEST_F(SampleDataCommandsTest, AnInvalidSetupAnswersItsTextUnlogged) {
  // A next number of 0 is not usable for user codes, so the install is refused as invalid setup,
  // not as a database failure.
  exec("UPDATE app_settings SET value = '0' WHERE key = 'next_user_number'");
  CommandOutcome refused = call("install_sample_data");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, R"({"code":"SAMPLE_DATA_INVALID","message":"利用者コードの採番設定を確認してください。"})");
  EXPECT_EQ(developer_log(), "");
}

TEST_F(SampleDataCommandsTest, DatabaseFailuresAreLoggedUnderTheCommandName) {
  const json expected = {{"code", "SAMPLE_DATA_FAILED"}, {"message", kFailedMessage}};

  // The trigger aborts the insert into the run table, which makes the install fail inside the
  // database.
  exec("CREATE TRIGGER fault BEFORE INSERT ON sample_data_runs BEGIN SELECT RAISE(ABORT, 'injected'); END");
  CommandOutcome install = call("install_sample_data");
  EXPECT_FALSE(install.ok);
  EXPECT_EQ(json::parse(install.json), expected);
  EXPECT_NE(developer_log().find("\terror_code=SAMPLE_DATA_FAILED\toperation=install_sample_data\n"), std::string::npos);

  // The status does not insert, so the trigger cannot stop it; moving the table away makes its
  // read fail instead.
  exec("ALTER TABLE sample_data_runs RENAME TO sample_data_runs_moved");
  CommandOutcome status = call("get_sample_data_status");
  EXPECT_FALSE(status.ok);
  EXPECT_EQ(json::parse(status.json), expected);
  EXPECT_NE(developer_log().find("\terror_code=SAMPLE_DATA_FAILED\toperation=get_sample_data_status\n"), std::string::npos);
  // SQLite's own error text stays out of the log, which names just the code and the operation.
  EXPECT_EQ(developer_log().find("injected"), std::string::npos);
}

}  // namespace
}  // namespace tv
