// The lock state through the dispatcher: password setup, unlocking with its lock-out,
// locking, the operator commands and the exact view they answer.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/test_clock.h"
#include "commands/command_test.h"
#include "store/database.h"

namespace tv {
namespace {

using nlohmann::json;

// Once setup() has stored it, any other text given to unlock() is a wrong password.
constexpr const char* kPassword = test::kTestPassword;

class AuthCommandsTest : public test::CommandTest {
 protected:

  // The error object's code, or "" for a success.
  std::string code_of(const CommandOutcome& outcome) {
    // A success is told by `ok` alone and its reply is not parsed. A failure never gives "": an
    // object without a code gives "?", and a bare text gives "<text>".
    if (outcome.ok) return "";
    auto value = json::parse(outcome.json);
    return value.is_object() ? value.value("code", "?") : "<text>";
  }
  // Needs a reply that is a JSON object: value() throws on a bare text or on the "null" of
  // lock_app.
  std::string message_of(const CommandOutcome& outcome) { return json::parse(outcome.json).value("message", ""); }
  // Reads the state through a command without a gate that passes no change, so it works while
  // locked and leaves the lock state as it was.
  json view() {
    CommandOutcome outcome = call("get_auth_state");
    EXPECT_TRUE(outcome.ok) << outcome.json;
    return json::parse(outcome.json);
  }
  CommandOutcome unlock(const std::string& password) { return call("unlock_app", {{"password", password}}); }
  // Leaves the application unlocked with no operator. A failed ASSERT returns from this helper
  // only; the calling test runs on.
  void setup() { ASSERT_TRUE(setup_password().ok); }
  // Stores an active staff member and makes it the operator.
  std::int64_t choose_operator(const std::string& name) {
    // Needs an unlocked application but no operator, so it can follow setup() directly.
    CommandOutcome created = call("create_staff_member", {{"input", staff_input(name)}});
    EXPECT_TRUE(created.ok) << created.json;
    const std::int64_t id = json::parse(created.json).at("id").get<std::int64_t>();
    EXPECT_TRUE(call("set_current_operator", {{"staffId", id}}).ok);
    return id;
  }

  // Lets a test move the lock-out's time by exact seconds without waiting. As a member of the
  // derived class it is constructed after app_ and destroyed before it.
  test::TestClock clock_;
};

TEST_F(AuthCommandsTest, FreshStartIsLockedWithoutPasswordAndTheViewHasItsExactBytes) {
  CommandOutcome outcome = call("get_auth_state");
  ASSERT_TRUE(outcome.ok) << outcome.json;
  // Compared as text and not as parsed JSON, so the order of the keys and the spacing are held
  // fixed too.
  EXPECT_EQ(outcome.json,
            R"({"passwordConfigured":false,"authenticated":false,"waitSeconds":0,"autoLockMinutes":15,)"
            R"("passwordUpdatedAt":"","dbEncryption":false,"backupEncryption":false,"externalNetwork":false,)"
            R"("currentOperator":null})");
}

TEST_F(AuthCommandsTest, SetupUnlocksOnceAndASecondSetupChangesNothing) {
  setup();
  json state = view();
  EXPECT_TRUE(state["passwordConfigured"]);
  EXPECT_TRUE(state["authenticated"]);
  // 19 characters is the length of a time such as "2026-01-05 09:00:00".
  EXPECT_EQ(state["passwordUpdatedAt"].get<std::string>().size(), 19u);
  // Locked first, so that a second setup which wrongly unlocked would show in the view below.
  ASSERT_TRUE(call("lock_app").ok);
  // The two entries match, so the refusal comes from the password already stored and not from a
  // mistyped confirmation.
  CommandOutcome again =
      call("setup_password", {{"input", {{"password", "Another-Pass-99"}, {"passwordConfirmation", "Another-Pass-99"}}}});
  EXPECT_EQ(code_of(again), "PASSWORD_ALREADY_CONFIGURED");
  EXPECT_FALSE(view()["authenticated"]);
  // The first password still opens the application, so the refused one did not replace it.
  EXPECT_EQ(code_of(unlock(kPassword)), "");
}

TEST_F(AuthCommandsTest, WithoutAPasswordFourAttemptsAnswerNotConfiguredAndTheFifthStartsTheLockOut) {
  // An attempt counts whatever the reason it failed, even when there is no password to compare
  // with.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(code_of(unlock("x")), "PASSWORD_NOT_CONFIGURED");
  // The count reaches five here, and the answer changes from the verification error to the
  // lock-out with its full 30 seconds.
  CommandOutcome fifth = unlock("x");
  EXPECT_EQ(code_of(fifth), "AUTH_WAIT");
  EXPECT_EQ(message_of(fifth), "入力回数が多いため、一時的にロックしました。30秒後にもう一度お試しください。");
}

TEST_F(AuthCommandsTest, FourFailuresThenTheRightPasswordUnlocks) {
  setup();
  call("lock_app");
  // Four is the highest count that still answers the verification error; a fifth failure would
  // lock out.
  for (int i = 0; i < 4; ++i) {
    CommandOutcome failed = unlock("wrong");
    EXPECT_EQ(code_of(failed), "PASSWORD_INVALID");
    EXPECT_EQ(message_of(failed), "パスワードが違います。入力内容を確認してください。");
  }
  // Had the count stayed at 4, the first failure in the next loop would be the fifth and answer
  // AUTH_WAIT.
  EXPECT_TRUE(unlock(kPassword).ok);
  // The counter is back at 0: four more failures do not lock out.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(code_of(unlock("wrong")), "PASSWORD_INVALID");
}

TEST_F(AuthCommandsTest, TheLockOutRefusesEvenTheRightPasswordUntilItsEnd) {
  setup();
  call("lock_app");
  for (int i = 0; i < 4; ++i) unlock("wrong");
  EXPECT_EQ(code_of(unlock("wrong")), "AUTH_WAIT");

  // 12 of the 30 seconds pass, which leaves the 18 that both the message and the view must give.
  clock_.advance(std::chrono::seconds(12));
  // The running lock-out is checked before the password is verified, so the right one gets no
  // further than a wrong one. The wording also differs from that of the attempt which started the
  // lock-out.
  CommandOutcome refused = unlock(kPassword);
  EXPECT_EQ(code_of(refused), "AUTH_WAIT");
  EXPECT_EQ(message_of(refused), "入力回数が多いため、一時的にロックしています。18秒後にもう一度お試しください。");
  // The view's 18 seconds also show that the refused attempt did not start the wait again.
  json state = view();
  EXPECT_FALSE(state["authenticated"]);
  EXPECT_EQ(state["waitSeconds"], 18);

  // At exactly the end the counters are reset and the password verified: one failure
  // then counts as the first.
  clock_.advance(std::chrono::seconds(18));
  // 12 + 18 = 30 seconds have passed: the end itself is already outside the lock-out.
  EXPECT_EQ(view()["waitSeconds"], 0);
  EXPECT_EQ(code_of(unlock("wrong")), "PASSWORD_INVALID");
  // Failures two to four of the new count; the one after them is the fifth and locks out again.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(code_of(unlock("wrong")), "PASSWORD_INVALID");
  EXPECT_EQ(code_of(unlock("wrong")), "AUTH_WAIT");
}

TEST_F(AuthCommandsTest, LockingDoesNotResetTheCounter) {
  setup();
  // Setup has left the application unlocked, and failed attempts count in that state as well.
  for (int i = 0; i < 3; ++i) unlock("wrong");
  call("lock_app");
  // The count goes from 3 to 4 here and to 5 on the next line. If locking had reset it, both would
  // answer PASSWORD_INVALID.
  EXPECT_EQ(code_of(unlock("wrong")), "PASSWORD_INVALID");
  EXPECT_EQ(code_of(unlock("wrong")), "AUTH_WAIT");
}

TEST_F(AuthCommandsTest, AClockBefore1970CountsAsSecondZero) {
  // Set before the first command, so the whole test runs at 100 seconds before 1970.
  clock_.set(test::TestClock::time_point(std::chrono::seconds(-100)));
  setup();
  call("lock_app");
  for (int i = 0; i < 5; ++i) unlock("wrong");
  // With the time taken as second 0 the lock-out ends at second 30, so the wait is 30 - 0 = 30.
  EXPECT_EQ(view()["waitSeconds"], 30);
  EXPECT_EQ(message_of(unlock(kPassword)), "入力回数が多いため、一時的にロックしています。30秒後にもう一度お試しください。");
}

TEST_F(AuthCommandsTest, DatabaseFailuresAreLoggedOnlyBelowTheLockOut) {
  // A folder in the place of the database file makes every attempt to open it fail. No command has
  // run yet, so the path is still free.
  std::filesystem::create_directories(folder_.path() / "torva_nelis_quamo.sqlite3");
  // The password could not be checked at all, yet these attempts count like wrong ones.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(code_of(unlock("x")), "SECURITY_SETTING_FAILED");
  EXPECT_EQ(code_of(unlock("x")), "AUTH_WAIT");
  // The log is copied here, before the get_auth_state call below adds a line of its own.
  std::istringstream log(developer_log());
  int lines = 0;
  for (std::string line; std::getline(log, line); ++lines) {
    EXPECT_NE(line.find("\terror_code=SECURITY_SETTING_FAILED\toperation=unlock_app"), std::string::npos) << line;
  }
  // One line for each of the first four attempts; the fifth started the lock-out and dropped its
  // database error.
  EXPECT_EQ(lines, 4);
  // The view cannot be built without a readable database either.
  EXPECT_EQ(code_of(call("get_auth_state")), "SECURITY_SETTING_FAILED");
  EXPECT_NE(developer_log().find("operation=get_auth_state"), std::string::npos);
}

TEST_F(AuthCommandsTest, UnlockingClearsTheOperatorAndLockingToo) {
  setup();
  const std::int64_t id = choose_operator("山田");
  json state = view();
  // The inner parentheses keep the commas between the braces from splitting the macro's arguments.
  EXPECT_EQ(state["currentOperator"], (json{{"staffId", id}, {"staffNameSnapshot", "山田"}}));
  EXPECT_TRUE(unlock(kPassword).ok);  // already unlocked: still clears the operator
  EXPECT_TRUE(view()["currentOperator"].is_null());
  EXPECT_TRUE(call("set_current_operator", {{"staffId", id}}).ok);
  // Locking answers a plain null and not the view, so the operator can only be checked after the
  // next unlock.
  EXPECT_EQ(call("lock_app").json, "null");
  EXPECT_TRUE(unlock(kPassword).ok);
  EXPECT_TRUE(view()["currentOperator"].is_null());
}

// A command whose reply fails (the security settings no longer read: the password time
// stored as a BLOB) grants no access: an unlock, a chosen operator or a first staff member
// whose view fails leaves the lock state as it was. A clear of the operator takes access
// away, so it clears all the same: the clear, then the view.
class FailedReplyTest;
// One call whose view fails, with the lock state expected after it. The test class is declared
// ahead because `prepare` takes a reference to it.
struct FailedReplyCase {
  // Also ends the generated test's name, so it must be unique and hold only letters and digits.
  const char* label;
  // Brings the application to its state before the call and gives the call's arguments;
  // the test then makes the stored password time unreadable.
  std::function<json(FailedReplyTest&)> prepare;
  const char* command;
  bool authenticated;         // the lock state the failed call leaves
  const char* operator_name;  // the operator it leaves; nullptr for none
};
// googletest finds this by its name and prints the label in a failure instead of the struct's raw
// bytes.
void PrintTo(const FailedReplyCase& c, std::ostream* out) { *out << c.label; }

// The using lines make protected members public, because the lambdas in the case table are not
// members of this class.
class FailedReplyTest : public AuthCommandsTest, public ::testing::WithParamInterface<FailedReplyCase> {
 public:
  using AuthCommandsTest::call;
  using AuthCommandsTest::choose_operator;
  using AuthCommandsTest::setup;
  using AuthCommandsTest::staff_input;

  // Goes past the commands straight to the database. It returns void because the ASSERT macros
  // return without a value.
  void exec(std::string_view sql) {
    auto db = open_database(*app_);
    ASSERT_TRUE(db.has_value());
    ASSERT_TRUE(db->exec(sql).has_value()) << sql;
  }
  // Changes only a row that exists: before a password is set up it matches nothing, hence the
  // trigger below.
  void break_settings() { exec("UPDATE security_settings SET value = X'00' WHERE key = 'password_updated_at'"); }
  // For a call that writes the password time itself: every write of it stores a BLOB.
  void break_settings_on_setup() {
    // The trigger is part of the database's schema and not of this connection, so it also fires
    // for the connection that setup_password uses. The WHEN clause leaves the other settings as
    // they are written.
    exec("CREATE TRIGGER unreadable_time AFTER INSERT ON security_settings WHEN new.key = 'password_updated_at' "
         "BEGIN UPDATE security_settings SET value = X'00' WHERE key = new.key; END");
  }
  void repair_settings() {
    // Only one case creates the trigger, hence IF EXISTS.
    exec("DROP TRIGGER IF EXISTS unreadable_time");
    exec("UPDATE security_settings SET value = '2026-01-05 09:00:00' WHERE key = 'password_updated_at'");
  }
  // A staff member stored without becoming the operator.
  std::int64_t add_member(const std::string& name) {
    CommandOutcome created = call("create_staff_member", {{"input", staff_input(name)}});
    EXPECT_TRUE(created.ok) << created.json;
    return json::parse(created.json).at("id").get<std::int64_t>();
  }
};

const FailedReplyCase kFailedReplyCases[] = {
    {"UnlockWhileLocked",
     [](FailedReplyTest& t) {
       // The password given is the right one, so verification succeeds and the failing view alone
       // keeps the application locked.
       t.setup();
       t.call("lock_app");
       return json{{"password", kPassword}};
     },
     "unlock_app", false, nullptr},
    {"UnlockWhileUnlockedKeepsTheOperator",
     [](FailedReplyTest& t) {
       // A successful unlock would clear the operator, so an operator still there proves that no
       // part of the change was made.
       t.setup();
       t.choose_operator("山田");
       return json{{"password", kPassword}};
     },
     "unlock_app", true, "山田"},
    {"SetOperator",
     [](FailedReplyTest& t) {
       t.setup();
       // Stored without being chosen, so an operator found after the call could only come from the
       // failed command.
       const std::int64_t id = t.add_member("佐藤");
       return json{{"staffId", id}};
     },
     "set_current_operator", true, nullptr},
    {"ClearOperatorClearsAllTheSame",
     [](FailedReplyTest& t) {
       // The one case where the change stands: an operator is chosen first so that there is
       // something to clear.
       t.setup();
       t.choose_operator("山田");
       return json::object();
     },
     "clear_current_operator", true, nullptr},
    {"CreateInitialStaffMember",
     [](FailedReplyTest& t) {
       t.setup();
       return json{{"input", FailedReplyTest::staff_input("山田")}};
     },
     "create_initial_staff_member", true, nullptr},
    // The password stays stored; the application stays locked.
    {"SetupPassword",
     [](FailedReplyTest& t) {
       // No password time exists yet to be spoiled, so the write that setup_password makes is
       // spoiled instead.
       t.break_settings_on_setup();
       return json{{"input", {{"password", kPassword}, {"passwordConfirmation", kPassword}}}};
     },
     "setup_password", false, nullptr},
};

TEST_P(FailedReplyTest, GrantsNoAccess) {
  const FailedReplyCase& c = GetParam();
  // Must come before the settings are broken, since the commands it calls answer views of their
  // own and would fail too.
  const json args = c.prepare(*this);
  // In the setup_password case there is no row yet and this changes nothing; the trigger does the
  // work.
  break_settings();
  EXPECT_EQ(code_of(call(c.command, args)), "SECURITY_SETTING_FAILED");
  // The gates, which read no settings, see the lock state the failure left: without an
  // operator no change can be recorded under anyone.
  EXPECT_EQ(code_of(call("list_users")), c.authenticated ? "" : "AUTH_REQUIRED");
  // The lock is judged before the operator. "UnlockWhileLocked" expects AUTH_REQUIRED,
  // "SetOperator" OPERATOR_REQUIRED, and "UnlockWhileUnlockedKeepsTheOperator" a success.
  const char* refused = !c.authenticated ? "AUTH_REQUIRED" : c.operator_name == nullptr ? "OPERATOR_REQUIRED" : "";
  // Complete and acceptable input, because the case that keeps its operator must really create the
  // user.
  const json user = {{"displayName", "鈴木"}, {"realName", ""}, {"kana", ""}, {"note", ""},
                     {"status", "active"},  {"startDate", ""},  {"endDate", ""}};
  EXPECT_EQ(code_of(call("create_user", {{"input", user}})), refused);

  // The view needs a readable password time; the repair touches the database only, so the lock
  // state is still what the failed call left.
  repair_settings();
  const json state = view();
  EXPECT_TRUE(state["passwordConfigured"]);
  EXPECT_EQ(state["authenticated"], c.authenticated);
  // A null name cannot be compared as text, so the absence of an operator is checked as a JSON
  // null.
  if (c.operator_name == nullptr) {
    EXPECT_TRUE(state["currentOperator"].is_null()) << state;
  } else {
    EXPECT_EQ(state["currentOperator"]["staffNameSnapshot"], c.operator_name) << state;
  }
}

INSTANTIATE_TEST_SUITE_P(LockStateCommands, FailedReplyTest, ::testing::ValuesIn(kFailedReplyCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(AuthCommandsTest, AWrongCurrentPasswordInAChangeDoesNotCount) {
  setup();
  // Changing the password needs an operator as well as an unlocked application.
  choose_operator("山田");
  const json change = {{"input",
                        {{"currentPassword", "wrong"},
                         {"newPassword", "New-Secret-77"},
                         {"newPasswordConfirmation", "New-Secret-77"}}}};
  // Six is one more than the five failures that would start a lock-out if these were counted.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(code_of(call("change_password", change)), "PASSWORD_INVALID");
  EXPECT_TRUE(view()["authenticated"]);
  call("lock_app");
  // Locking keeps the count, so had any of the six been counted, one of these four would answer
  // AUTH_WAIT.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(code_of(unlock("wrong")), "PASSWORD_INVALID");
}

TEST_F(AuthCommandsTest, OperatorCommands) {
  setup();
  const std::int64_t first = choose_operator("山田");
  // An archived member is refused and the operator stays.
  CommandOutcome second = call("create_staff_member", {{"input",
                                                        {{"staffCode", ""},
                                                         {"displayName", "佐藤"},
                                                         {"sortOrder", 2},
                                                         {"memo", ""},
                                                         {"isArchived", true}}}});
  ASSERT_TRUE(second.ok) << second.json;
  const std::int64_t archived = json::parse(second.json)["id"].get<std::int64_t>();
  CommandOutcome refused = call("set_current_operator", {{"staffId", archived}});
  EXPECT_EQ(code_of(refused), "STAFF_INPUT_INVALID");
  EXPECT_EQ(message_of(refused), "有効な操作職員を選択してください。");
  // The member is resolved before any change is handed to the view, so a refusal leaves the
  // earlier choice alone.
  EXPECT_EQ(view()["currentOperator"]["staffId"], first);
  // Only two members are stored, and 999 is the id of neither.
  EXPECT_EQ(code_of(call("set_current_operator", {{"staffId", 999}})), "STAFF_NOT_FOUND");

  CommandOutcome cleared = call("clear_current_operator");
  ASSERT_TRUE(cleared.ok);
  EXPECT_TRUE(json::parse(cleared.json)["currentOperator"].is_null());
  // Refused for want of an operator although the application is unlocked; the minutes are not what
  // is wrong.
  EXPECT_EQ(code_of(call("set_auto_lock_minutes", {{"minutes", 5}})), "OPERATOR_REQUIRED");
  // Asking for the operator needs only the unlocked state, so it succeeds with none chosen.
  EXPECT_TRUE(call("get_current_operator").ok);
}

TEST_F(AuthCommandsTest, TheInitialStaffMemberBecomesTheOperatorOnce) {
  setup();
  const json input = {{"input",
                       {{"staffCode", ""}, {"displayName", "山田"}, {"sortOrder", 1}, {"memo", ""}, {"isArchived", false}}}};
  CommandOutcome first = call("create_initial_staff_member", input);
  ASSERT_TRUE(first.ok) << first.json;
  EXPECT_EQ(json::parse(first.json)["currentOperator"]["staffNameSnapshot"], "山田");
  // The same input is refused the second time because an active member now exists; further members
  // go through create_staff_member.
  CommandOutcome again = call("create_initial_staff_member", input);
  EXPECT_EQ(code_of(again), "STAFF_INPUT_INVALID");
  EXPECT_EQ(message_of(again), "有効な職員がすでに登録されています。操作職員を選択してください。");
}

TEST_F(AuthCommandsTest, AutoLockMinutesAreStoredAndReported) {
  setup();
  choose_operator("山田");
  CommandOutcome changed = call("set_auto_lock_minutes", {{"minutes", 30}});
  ASSERT_TRUE(changed.ok) << changed.json;
  // The reply is a view built after the update, so it already carries the new minutes.
  EXPECT_EQ(json::parse(changed.json)["autoLockMinutes"], 30);
  // 7 lies between the default 15 and zero but is still refused: the value must be one of the
  // choices offered.
  CommandOutcome refused = call("set_auto_lock_minutes", {{"minutes", 7}});
  EXPECT_EQ(code_of(refused), "PASSWORD_INPUT_INVALID");
  EXPECT_EQ(message_of(refused), "自動ロック時間を選択してください。");
}

TEST_F(AuthCommandsTest, AppInfoAnswersWhileLockedAndItsFailureIsABareText) {
  CommandOutcome info = call("get_app_info");
  ASSERT_TRUE(info.ok);
  EXPECT_EQ(info.json,
            R"({"appName":"トルバネル","version":"1.0.0","trial":false,"externalNetwork":false,)"
            R"("storageLabel":"PC内のアプリ専用データフォルダ","passwordProtection":false,"encryption":false,)"
            R"("trialNoticeAcknowledged":false})");
  // The call above may have created the database file, which must go before a folder can take its
  // name. Removing a file that is not there is no error.
  std::filesystem::remove(folder_.path() / "torva_nelis_quamo.sqlite3");
  std::filesystem::create_directories(folder_.path() / "torva_nelis_quamo.sqlite3");
  CommandOutcome failed = call("get_app_info");
  EXPECT_FALSE(failed.ok);
  // The quotation marks belong to the expected text: the reply is a JSON string and not an object
  // with a code.
  EXPECT_EQ(failed.json, R"("アプリ情報を確認できませんでした。アプリを再起動してください。")");
  EXPECT_NE(developer_log().find("\terror_code=APP_INFO_FAILED\toperation=get_app_info\n"), std::string::npos);
}

TEST_F(AuthCommandsTest, TheUsageNoticeIsAcknowledgedForThisVersion) {
  EXPECT_EQ(code_of(call("acknowledge_trial_notice")), "AUTH_REQUIRED");
  setup();
  CommandOutcome acknowledged = call("acknowledge_trial_notice");
  ASSERT_TRUE(acknowledged.ok) << acknowledged.json;
  EXPECT_TRUE(json::parse(acknowledged.json)["trialNoticeAcknowledged"]);
  // This flag was false with no password stored; it follows the stored password and can be read
  // without a gate.
  EXPECT_TRUE(json::parse(call("get_app_info").json)["passwordProtection"]);
}

TEST_F(AuthCommandsTest, ABrokenLockStateAnswersAuthStateFailedButAppInfoStillAnswers) {
  // From here on every access to the lock state reports failure instead of running its function.
  app_->auth().mark_broken_for_test();
  EXPECT_EQ(code_of(call("get_auth_state")), "AUTH_STATE_FAILED");
  // The attempt stops at its first look at the lock state. No password is stored, so a
  // verification would have answered PASSWORD_NOT_CONFIGURED.
  EXPECT_EQ(code_of(unlock("x")), "AUTH_STATE_FAILED");
  EXPECT_TRUE(call("get_app_info").ok);
  // Its own earlier failure is answered first.
  EXPECT_EQ(code_of(call("setup_password", {{"input", {{"password", "a"}, {"passwordConfirmation", "b"}}}})),
            "PASSWORD_INPUT_INVALID");
}

}  // namespace
}  // namespace tv
