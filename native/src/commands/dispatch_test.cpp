// The command table through the dispatcher: name matching, argument refusals before the
// gate, the gates on a locked and an unlocked application, and the reply forms.
#include "commands/dispatch.h"
#include "commands/dispatch_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <set>
#include <stdexcept>
#include <sstream>

#include <nlohmann/json.hpp>

#include "commands/command_binding.h"
#include "commands/command_call.h"
#include "commands/command_table.h"
#include "commands/command_test.h"
#include "commands/developer_log.h"

namespace tv {

namespace {

// Carries every member the user input reader asks for, though most are empty. The `create_user`
// case further down, which lacks `kana`, shows that an absent member is refused where an empty one
// is not.
constexpr const char* kUserInput =
    R"({"displayName":"a","realName":"","kana":"","note":"","status":"active","startDate":"","endDate":""})";
constexpr const char* kStaffInput = R"({"staffCode":"","displayName":"a","sortOrder":1,"memo":"","isArchived":false})";
// The pieces are adjacent literals that the compiler joins into one text, so each piece but the
// last must end with its comma. The tests using it look for refusals of arguments and gates, so no
// user 1 or staff member 1 has to exist.
constexpr const char* kRecordInput =
    R"({"userId":1,"recordDate":"2026-01-01","attendanceCode":"present","startTime":"","endTime":"",)"
    R"("workContent":"x","conditionCode":"good","moodCode":"stable","personWords":"","achievements":"",)"
    R"("difficulties":"","staffSupport":"","nextNote":"","staffId":1})";

// Joins text and escapes nothing, so `input` must already be valid JSON.
std::string with_input(const char* input) { return std::string(R"({"input":)") + input + "}"; }

// A value that the reader of `kind` accepts.
nlohmann::json readable_value(ArgumentKind kind) {
  // There is no default, so that a compiler warning for unhandled enum values can name a new kind.
  // A kind that still gets past the switch fails the test below it.
  switch (kind) {
    case ArgumentKind::Text: return "r";
    case ArgumentKind::Integer:
    case ArgumentKind::OptionalInteger: return 1;
    case ArgumentKind::UserInput: return nlohmann::json::parse(kUserInput);
    case ArgumentKind::StaffMemberInput: return nlohmann::json::parse(kStaffInput);
    case ArgumentKind::SupportRecordInput: return nlohmann::json::parse(kRecordInput);
    case ArgumentKind::SupportRecordFilters:
    case ArgumentKind::AuditLogFilters: return nlohmann::json::object();
    case ArgumentKind::PasswordSetupInput:
      // nlohmann reads this list as an object, not an array, because each element is a pair whose
      // first half is a string. The two passwords are equal so that the pair agrees with itself.
      return {{"password", test::kTestPassword}, {"passwordConfirmation", test::kTestPassword}};
    case ArgumentKind::PasswordChangeInput:
      return {{"currentPassword", "a"}, {"newPassword", "b"}, {"newPasswordConfirmation", "b"}};
  }
  // A non-fatal failure: the test is marked failed and goes on with a null value.
  ADD_FAILURE() << "no readable value for argument kind " << static_cast<int>(kind);
  return nullptr;
}

// The argument text of a call of `entry` with a readable value under each key its row
// names, but for `left_out`.
std::string readable_arguments(const CommandEntry& entry, std::string_view left_out = {}) {
  // Made an object explicitly, because a default-constructed value is null: a row without
  // arguments must give "{}", not "null".
  nlohmann::json args = nlohmann::json::object();
  for (const CommandArgument& argument : entry.arguments) {
    // The default `left_out` is empty and equals no named key, so a call without it fills in every
    // argument, the optional ones included.
    if (argument.key != left_out) args[std::string(argument.key)] = readable_value(argument.kind);
  }
  return args.dump();
}

// The rows of the table whose gate is one of `gates`.
std::vector<CommandEntry> rows_gated(std::initializer_list<CommandGate> gates) {
  // Holds copies of the rows, in the table's order.
  std::vector<CommandEntry> rows;
  for (const CommandEntry& entry : command_table()) {
    if (std::ranges::find(gates, entry.gate) != gates.end()) rows.push_back(entry);
  }
  return rows;
}

// Leaves out CommandGate::None, so "any gate" means a gate that can refuse. The array behind a
// namespace-scope initializer_list lives as long as the list itself, so the tests may read it at
// any time.
const std::initializer_list<CommandGate> kAnyGate = {CommandGate::Unlocked, CommandGate::Operator,
                                                     CommandGate::OptionalOperator};

// True when `outcome` is the refusal of an argument that could not be read.
bool is_argument_refusal(const CommandOutcome& outcome) {
  // With exceptions turned off, text that is not JSON gives a discarded value. That is not a
  // string, so the answer is false and nothing is thrown.
  const auto value = nlohmann::json::parse(outcome.json, nullptr, false);
  // rfind from position 0 can match only at the start, which makes it a prefix test. The prefix
  // covers both refusal forms: the one naming a key and the one for arguments that are not JSON.
  return value.is_string() && value.get<std::string>().rfind("invalid args ", 0) == 0;
}

// The refusal of a call of `command` without its required argument `key`.
std::string missing_key_refusal(const std::string& command, const std::string& key) {
  // Goes through a JSON value so that dump adds the quotes and escapes of a real reply. For
  // `get_user` and `id` the text is: invalid args `id` for command `get_user`: command get_user
  // missing required key id.
  return nlohmann::json("invalid args `" + key + "` for command `" + command + "`: command " + command +
                        " missing required key " + key)
      .dump();
}

// These three replies are compared as whole texts, so the order of the members and the unescaped
// Japanese characters count as well as the code.
const std::string kAuthRequired =
    R"({"code":"AUTH_REQUIRED","message":"ロックされています。パスワードを入力して解除してください。"})";
const std::string kOperatorRequired =
    R"({"code":"OPERATOR_REQUIRED","message":"重要な操作の前に、現在の操作職員を選択してください。"})";
const std::string kAuthStateFailed =
    R"({"code":"AUTH_STATE_FAILED","message":"ロック状態を確認できませんでした。アプリを再起動してください。"})";

class DispatchTest : public test::CommandTest {
 protected:
  DispatchTest() : CommandTest("data") {}

  // Sets the lock state directly instead of running `unlock_app`, so no password is needed and no
  // command has run before the one under test. With false, an operator already chosen is left in
  // place, not cleared.
  void unlock(bool with_operator) {
    (*app_).auth().with([&](AuthFields& f) {
      f.unlocked = true;
      if (with_operator) f.current_operator = CurrentOperator{1, "職員"};
    });
  }
  // Only looks for the file and never opens it, so the check itself cannot create the database.
  bool database_exists() const {
    return std::filesystem::exists(folder_.path() / "data" / "torva_nelis_quamo.sqlite3");
  }
};

TEST_F(DispatchTest, NamesMatchExactly) {
  // Each name stands once: a second row of one name would never be reached.
  std::set<std::string_view> names;
  for (const CommandEntry& entry : command_table()) {
    EXPECT_TRUE(is_known_command(entry.name)) << entry.name;
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
  }
  using namespace std::string_view_literals;
  // The sv literals keep their full length. The last name is 14 bytes long; read as a C string it
  // would end at the NUL after 12 bytes and match `get_app_info`.
  for (std::string_view name : {"Get_app_info"sv, "get_app_info "sv, " get_app_info"sv, "get_app"sv, ""sv,
                                "lock"sv, "get_app_info\0x"sv}) {
    EXPECT_FALSE(is_known_command(name)) << name;
    // An unknown name gives no outcome at all, which is how a caller tells it from a command that
    // ran and failed.
    EXPECT_FALSE(dispatch_command((*app_), name, "{}").has_value()) << name;
  }
  EXPECT_EQ(not_found_error("Lock_app").json, R"("Command Lock_app not found")");
  EXPECT_FALSE(not_found_error("x").ok);
}

TEST_F(DispatchTest, OnlyTheThreeDialogCommandsRunAsTasks) {
  // The count and the three names below work together: three rows in total, and these three among
  // them, leave no room for another dialog command.
  int dialog = 0;
  for (const CommandEntry& entry : command_table()) dialog += is_dialog_command(entry.name) ? 1 : 0;
  EXPECT_EQ(dialog, 3);
  EXPECT_TRUE(is_dialog_command("export_support_records_csv"));
  EXPECT_TRUE(is_dialog_command("create_backup"));
  EXPECT_TRUE(is_dialog_command("inspect_backup"));
  EXPECT_FALSE(is_dialog_command("restore_backup"));
}

// Turns a gate into text so that a failed comparison prints the gate's name instead of a bare
// value.
std::string_view gate_name(CommandGate gate) {
  switch (gate) {
    case CommandGate::None: return "None";
    case CommandGate::Unlocked: return "Unlocked";
    case CommandGate::Operator: return "Operator";
    case CommandGate::OptionalOperator: return "OptionalOperator";
  }
  return "?";
}

// Each command's own gate: only the five commands of the start and the lock screen answer
// while locked, the changes listed below need an operator, the staff changes take one
// when it is chosen, and every other command needs the application unlocked. A command
// whose body lost its gate fails here.
TEST_F(DispatchTest, EveryRowHasTheGateOfItsCommand) {
  const std::set<std::string_view> ungated = {"unlock_app", "get_auth_state", "setup_password", "get_app_info",
                                              "lock_app"};
  const std::set<std::string_view> operator_required = {
      "change_password",       "set_auto_lock_minutes", "restore_backup",         "create_user",
      "update_user",           "archive_user",          "create_support_record",  "update_support_record",
      "archive_support_record", "install_sample_data",  "create_backup"};
  const std::set<std::string_view> optional_operator = {"create_staff_member", "update_staff_member",
                                                        "archive_staff_member"};
  for (const CommandEntry& entry : command_table()) {
    // A name in none of the three sets is expected to be Unlocked, so a new command with any other
    // gate fails until it is added to its set.
    const CommandGate expected = ungated.contains(entry.name)             ? CommandGate::None
                                 : operator_required.contains(entry.name) ? CommandGate::Operator
                                 : optional_operator.contains(entry.name) ? CommandGate::OptionalOperator
                                                                          : CommandGate::Unlocked;
    EXPECT_EQ(gate_name(entry.gate), gate_name(expected)) << entry.name;
  }
  // The loop above walks the rows only and would not notice a listed name that has no row. The
  // sizes catch it: if `create_backup` left the table, the operator rows would be 10 against 11
  // listed names.
  EXPECT_EQ(rows_gated({CommandGate::None}).size(), ungated.size());
  EXPECT_EQ(rows_gated({CommandGate::Operator}).size(), operator_required.size());
  EXPECT_EQ(rows_gated({CommandGate::OptionalOperator}).size(), optional_operator.size());
}

TEST_F(DispatchTest, EveryNameHasOneRow) {
  std::set<std::string_view> names;
  for (const CommandEntry& entry : command_table()) EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
}

// Each body reads exactly the keys of its row, in the row's order: a required key left
// out is refused by its name, a call without any argument by the row's first required
// key, and an optional key left out is no refusal.
TEST_F(DispatchTest, EveryBodyReadsTheArgumentsOfItsRow) {
  // The application stays locked throughout. A missing key is still reported, because the
  // arguments are read before the gate is asked. Rows without arguments are not called here.
  for (const CommandEntry& entry : command_table()) {
    const std::string name(entry.name);
    std::string_view first_required;
    for (const CommandArgument& argument : entry.arguments) {
      const std::string key(argument.key);
      CommandOutcome outcome = call_text(entry.name, readable_arguments(entry, argument.key));
      // Without an optional key the call gets past the reading of its arguments, so any other
      // answer, such as the refusal of the gate, passes.
      if (argument.kind == ArgumentKind::OptionalInteger) {
        EXPECT_FALSE(is_argument_refusal(outcome)) << name << " without " << key << ": " << outcome.json;
        continue;
      }
      if (first_required.empty()) first_required = argument.key;
      EXPECT_EQ(outcome.json, missing_key_refusal(name, key))
          << name << " without " << key << ": its row names the keys its body reads, in order";
    }
    if (!first_required.empty()) {
      // With every key missing, the reply shows which one the body reads first. For `update_user`
      // that is `id`, not `input`.
      EXPECT_EQ(call_text(entry.name, "{}").json, missing_key_refusal(name, std::string(first_required)))
          << name << " without any argument";
    }
  }
  EXPECT_EQ(developer_log(), "");
}

TEST_F(DispatchTest, EveryGatedCommandAnswersAuthRequiredWhileLockedAndOpensNothing) {
  for (const CommandEntry& entry : rows_gated(kAnyGate)) {
    CommandOutcome outcome = call_text(entry.name, readable_arguments(entry));
    EXPECT_FALSE(outcome.ok) << entry.name;
    EXPECT_EQ(outcome.json, kAuthRequired) << entry.name << ": its row names a gate";
  }
  // The gate has to refuse before the database is opened, since opening it would leave the file
  // behind.
  EXPECT_FALSE(database_exists());
  EXPECT_EQ(developer_log(), "");
}

TEST_F(DispatchTest, UngatedCommandsAnswerWhileLocked) {
  // Locked again before each call, because an earlier command of the loop may have changed the
  // lock state. A failure of the command's own passes; only the gate's refusal and an argument
  // refusal do not.
  for (const CommandEntry& entry : rows_gated({CommandGate::None})) {
    (*app_).auth().with([](AuthFields& f) { f.unlocked = false; });
    CommandOutcome outcome = call_text(entry.name, readable_arguments(entry));
    EXPECT_NE(outcome.json, kAuthRequired) << entry.name << ": its row names no gate";
    EXPECT_FALSE(is_argument_refusal(outcome)) << entry.name << ": " << outcome.json;
  }
}

TEST_F(DispatchTest, OperatorCommandsNeedAnOperatorOnceUnlocked) {
  unlock(false);
  for (const CommandEntry& entry : rows_gated({CommandGate::Operator})) {
    EXPECT_EQ(call_text(entry.name, readable_arguments(entry)).json, kOperatorRequired)
        << entry.name << ": its row names the operator gate";
  }
  // As with the locked state, a refusal for want of an operator comes before the database is
  // touched.
  EXPECT_FALSE(database_exists());
}

TEST_F(DispatchTest, CommandsWithoutTheOperatorGateRunWithoutAnOperator) {
  // The state is set anew for each row, since the commands really run here and one may change it
  // for the next. OptionalOperator rows belong here because they take an operator when there is
  // one but do not insist.
  for (const CommandEntry& entry : rows_gated({CommandGate::Unlocked, CommandGate::OptionalOperator})) {
    (*app_).auth().with([](AuthFields& f) {
      f.unlocked = true;
      f.current_operator.reset();
    });
    CommandOutcome outcome = call_text(entry.name, readable_arguments(entry));
    EXPECT_NE(outcome.json, kOperatorRequired) << entry.name << ": its row needs no operator";
    EXPECT_NE(outcome.json, kAuthRequired) << entry.name;
    EXPECT_FALSE(is_argument_refusal(outcome)) << entry.name << ": " << outcome.json;
  }
}

TEST_F(DispatchTest, BrokenLockStateRefusesEveryGateAndLockApp) {
  (*app_).auth().mark_broken_for_test();
  for (const CommandEntry& entry : rows_gated(kAnyGate)) {
    EXPECT_EQ(call_text(entry.name, readable_arguments(entry)).json, kAuthStateFailed) << entry.name;
  }
  // `lock_app` has no gate, so the loop above does not reach it; it must report the broken state
  // by itself.
  EXPECT_EQ(call_text("lock_app", "{}").json, kAuthStateFailed);
}

TEST_F(DispatchTest, UnreadableArgumentsAreRefusedBeforeTheGateAndNotLogged) {
  struct Case {
    const char* name;
    const char* args;
    const char* expected;
  };
  // Each `expected` is a prefix, and those ending in a colon and a space leave the reader's
  // wording open. 5.0 is refused because JSON parsing makes it a floating-point value.
  // 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds. [1] is valid JSON
  // without members, so `id` counts as missing.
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
    // Fatal, unlike the checks around it, because get<std::string> on the next line would throw
    // for a value that is not a string.
    ASSERT_TRUE(value.is_string()) << outcome.json;
    EXPECT_EQ(value.get<std::string>().rfind(c.expected, 0), 0u) << value.get<std::string>();
  }
  EXPECT_EQ(developer_log(), "");
}

TEST_F(DispatchTest, AbsentOrNullExcludeIdIsReadAsNone) {
  // The application is locked, so the gate's refusal proves that the arguments were read without
  // complaint. An argument refusal would have come first, as a bare string.
  EXPECT_EQ(call_text("check_duplicate_support_record", with_input(kRecordInput)).json, kAuthRequired);
  EXPECT_EQ(call_text("check_duplicate_support_record",
                 std::string(R"({"excludeId":null,"input":)") + kRecordInput + "}").json,
            kAuthRequired);
  auto refused = call_text("check_duplicate_support_record", std::string(R"({"excludeId":"3","input":)") + kRecordInput + "}");
  EXPECT_TRUE(nlohmann::json::parse(refused.json).is_string());
}

TEST_F(DispatchTest, ArgumentsThatAreNotJsonAreRefused) {
  using namespace std::string_literals;
  const nlohmann::json refusal = "invalid args for command `unlock_app`: the arguments are not valid JSON";
  // The third text holds a valid object, then a NUL and more bytes. The s suffix keeps all of
  // them, so a parser that stopped at the NUL would wrongly accept it.
  for (const std::string& text : {"{not json"s, R"({"password":"x"} junk)"s,
                                  "{\"password\":\"x\"}\0 trailing garbage {["s}) {
    CommandOutcome outcome = call_text("unlock_app", text);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.json, refusal.dump()) << ::testing::PrintToString(text);
  }
  EXPECT_EQ(developer_log(), "");
}

TEST_F(DispatchTest, LockAppAnswersNullAndKeepsTheCounters) {
  unlock(true);
  (*app_).auth().with([](AuthFields& f) {
    // Values a fresh state would hardly hold, so that a lock that reset the counters would show.
    // Were they cleared, locking the application would wipe out the failed attempts and the
    // waiting time.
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
  // The whole reply is compared, member order included. The folder is inserted unescaped, which
  // works as long as its path has no character that JSON escapes. The counts are those of a
  // database made by this very call: no staff, 15 choices.
  EXPECT_EQ(outcome.json,
            R"({"initialized":true,"databaseFileName":"torva_nelis_quamo.sqlite3",)"
            R"("databaseFolderLabel":"アプリ専用データフォルダ","databaseFolderPath":")" + folder +
                R"(","tables":["app_settings","audit_logs","choice_options","sample_data_runs",)"
                R"("schema_migrations","security_settings","staff_members","support_records","users"],)"
                R"("staffCount":0,"choiceCount":15})");
}

TEST_F(DispatchTest, DatabaseStatusFailureIsLoggedWithTheCommandName) {
  unlock(false);
  // A folder standing at the database's path cannot be opened as a database file, which forces the
  // failure while the data folder itself stays writable for the log.
  std::filesystem::create_directories(folder_.path() / "data" / "torva_nelis_quamo.sqlite3");
  CommandOutcome outcome = call_text("get_database_status", "{}");
  EXPECT_EQ(outcome.json,
            R"({"code":"DB_INIT_FAILED","message":"データの初期設定に失敗しました。アプリを再起動してください。)"
            R"(繰り返し失敗する場合は、アプリの管理担当者へご相談ください。"})");
  const std::string log = developer_log();
  // Searched for from the tab on, because the seconds before it differ from run to run.
  EXPECT_NE(log.find("\terror_code=DB_INIT_FAILED\toperation=get_database_status\n"), std::string::npos) << log;
  EXPECT_EQ(log.rfind("occurred_at=", 0), 0u);
}

TEST_F(DispatchTest, DatabaseStatusWithAFolderThatCannotBeCreatedLogsNothing) {
  unlock(false);
  // A regular file where a parent folder would have to be, so "blocker/data" cannot be created.
  // The developer log would lie in that same folder; its failure must not disturb the reply.
  std::ofstream(folder_.path() / "blocker") << "x";
  auto blocked = test::make_application(folder_.path() / "blocker" / "data");
  blocked->auth().with([](AuthFields& f) { f.unlocked = true; });
  auto outcome = dispatch_command(*blocked, "get_database_status", "{}");
  ASSERT_TRUE(outcome);
  EXPECT_NE(outcome->json.find("DB_INIT_FAILED"), std::string::npos);
}

CommandOutcome throwing_command(CommandCall&, NoGate) { throw std::runtime_error("a fault"); }
// Throws an int, which a handler for std::exception would let through, so the guard has to catch
// everything.
CommandOutcome throwing_anything(CommandCall&, NoGate) { throw 42; }

TEST(DispatchGuard, ACommandThatThrowsIsAnsweredAndLogged) {
  test::TempFolder temp;
  auto app = test::make_application(temp.path());
  const nlohmann::json args = nlohmann::json::object();
  // Rows made by hand and run directly through the guard, since the table has no command that
  // throws. The name they carry is the one expected in the log.
  for (const CommandEntry& entry : {CommandEntry{"list_users", {}, body<throwing_command>},
                                    CommandEntry{"list_users", {}, body<throwing_anything>}}) {
    CommandOutcome outcome = run_command_guarded(*app, entry, args);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(nlohmann::json::parse(outcome.json).at("code"), "COMMAND_FAILED");
  }
  const std::string log = test::file_bytes(temp.path() / kDeveloperLogFileName);
  std::size_t lines = 0;
  // The search result is assigned in the condition, and the step moves one past the start of the
  // match, so the same line is not found twice.
  for (std::size_t at = 0; (at = log.find("error_code=COMMAND_FAILED\toperation=list_users\n", at)) != std::string::npos;
       ++at) {
    ++lines;
  }
  // One line for each of the two faults, which also shows that the second was appended and did not
  // replace the first.
  EXPECT_EQ(lines, 2u) << log;
}

}  // namespace
}  // namespace tv
