// The registers and the audit log through the dispatcher: each command reaches its
// operation with its arguments, and its failures come back through its family's mapping.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "store/support_records.h"
#include "commands/command_test.h"
#include "commands/reply_json.h"

namespace tv {
namespace {

using nlohmann::json;

// Drives the user, staff, choice, record and audit commands by name with JSON arguments and checks
// the replies, error codes and audit entries they leave. SetUp sets the password and then creates
// the first staff member, who becomes the current operator, so a test starts with both gates open
// and clears the operator where it needs the refusal. The tests build state step by step through
// the commands themselves, so the order of calls within a test matters. The last one also compares
// a reply with a direct store read.
class RegisterCommandsTest : public test::CommandTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(setup_password().ok);
    json staff = value("create_initial_staff_member", {{"input", staff_input("山田")}});
    // Kept because the support record inputs below must name an existing staff member.
    operator_id_ = staff["currentOperator"]["staffId"].get<std::int64_t>();
  }

  bool ok(std::string_view name, const json& args = json::object()) { return call(name, args).ok; }
  static json user_input(const std::string& name) {
    return {{"displayName", name}, {"realName", "本名"}, {"kana", ""}, {"note", ""},
            {"status", "active"},  {"startDate", ""},    {"endDate", ""}};
  }

  std::int64_t operator_id_ = 0;
};

TEST_F(RegisterCommandsTest, UsersAreCreatedUpdatedArchivedAndAudited) {
  json created = value("create_user", {{"input", user_input("さくら")}});
  EXPECT_EQ(created["userCode"], "U-0001");
  const std::int64_t id = created["id"].get<std::int64_t>();
  EXPECT_EQ(value("get_user", {{"id", id}})["realName"], "本名");
  EXPECT_EQ(value("update_user", {{"id", id}, {"input", user_input("さくら2")}})["displayName"], "さくら2");
  // A successful archive replies with the bare JSON null. The spaces around the reason are there
  // to be trimmed: the audit detail below expects it without them.
  EXPECT_EQ(call("archive_user", {{"id", id}, {"reason", " 退所 "}}).json, "null");
  EXPECT_EQ(error("get_user", {{"id", id}})["code"], "USER_NOT_FOUND");
  EXPECT_EQ(value("list_users"), json::array());
  // The user is already archived here, yet the answer is about the blank reason and not
  // USER_NOT_FOUND: the reason is checked before the user is looked up.
  EXPECT_EQ(error("archive_user", {{"id", id}, {"reason", " "}})["message"], "無効化理由を入力してください。");

  json log = value("list_audit_logs", {{"filters", {{"entityType", "user"}}}});
  // Create, update and archive leave one entry each, newest first, so index 0 is the archive and
  // index 2 the create. The refused second archive adds none.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0]["action"], "archive");
  EXPECT_EQ(log[2]["action"], "create");
  EXPECT_EQ(log[2]["actorStaffNameSnapshot"], "山田");
  json detail = value("get_audit_log", {{"id", log[0]["id"]}});
  EXPECT_EQ(detail["reason"], "退所");
  EXPECT_EQ(detail["afterData"], "");
  EXPECT_EQ(error("get_audit_log", {{"id", 0}})["code"], "AUDIT_NOT_FOUND");
  // The date has the right shape but February has no 30th day, so a check of the pattern alone
  // would let it through.
  EXPECT_EQ(error("list_audit_logs", {{"filters", {{"startDate", "2024-02-30"}}}})["code"], "AUDIT_FILTER_INVALID");
  // A log file that does not exist yet counts as size 0, so the before and after comparison works
  // whether or not anything was logged earlier.
  const auto log_size = [&] {
    std::error_code ec;
    const auto size = std::filesystem::file_size(folder_ / "developer.log", ec);
    return ec ? 0 : size;
  };
  const auto logged_before = log_size();
  EXPECT_EQ(error("list_audit_logs", {{"filters", {{"keyword", std::string(60'000, 'x')}}}}),
            json({{"code", "AUDIT_FILTER_INVALID"}, {"message", "キーワードが長すぎます。短くして検索してください。"}}));
  EXPECT_EQ(log_size(), logged_before) << "invalid input is not logged";
}

TEST_F(RegisterCommandsTest, UserChangesNeedAnOperatorAndInvalidInputKeepsItsMessage) {
  EXPECT_EQ(error("create_user", {{"input", user_input("")}})["code"], "USER_INPUT_INVALID");
  // The invalid input above had to be sent first: without an operator the gate answers before the
  // input's own check can.
  ASSERT_TRUE(ok("clear_current_operator"));
  EXPECT_EQ(error("create_user", {{"input", user_input("a")}})["code"], "OPERATOR_REQUIRED");
}

TEST_F(RegisterCommandsTest, StaffChangesAreAuditedOnlyWithAnOperator) {
  json with_operator = value("create_staff_member", {{"input", staff_input("佐藤")}});
  EXPECT_EQ(with_operator["staffCode"], "STAFF-002");
  ASSERT_TRUE(ok("clear_current_operator"));
  // From here on no operator is set, so this create, the archive and the update are stored without
  // audit entries.
  json without = value("create_staff_member", {{"input", staff_input("鈴木")}});
  ASSERT_TRUE(ok("archive_staff_member", {{"id", without["id"]}, {"reason", "退職"}}));
  ASSERT_TRUE(ok("update_staff_member", {{"id", with_operator["id"]}, {"input", staff_input("佐藤2")}}));

  json log = value("list_audit_logs", {{"filters", {{"entityType", "staff"}}}});
  // Of the four staff changes in this test, just the create made under the operator is logged. The
  // initial member from SetUp has no entry of this type either.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["entityId"], with_operator["id"]);

  json members = value("list_staff_members");
  // The three are the member from SetUp and the two made here. The archived one stays in the list,
  // sorted last, but drops out of the options, which leaves 2.
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members.back()["isArchived"], true);
  json options = value("list_staff_options");
  EXPECT_EQ(options.size(), 2u);
  EXPECT_EQ(error("get_staff_member", {{"id", 999}})["code"], "STAFF_NOT_FOUND");
  // The update above already gave this name to another member, so the refusal is for the
  // duplicate.
  EXPECT_EQ(error("create_staff_member", {{"input", staff_input("佐藤2")}})["code"], "STAFF_INPUT_INVALID");
}

TEST_F(RegisterCommandsTest, ChoiceListsByCategory) {
  json attendance = value("list_choice_options", {{"category", "attendance"}});
  ASSERT_EQ(attendance.size(), 5u);
  EXPECT_EQ(attendance[0], (json{{"category", "attendance"}, {"code", "present"}, {"label", "出席"}, {"sortOrder", 1}}));
  EXPECT_EQ(value("list_choice_options", {{"category", "mood"}}).size(), 6u);
  // Category codes are matched by exact case: the capital letter alone makes this one unknown.
  json refused = error("list_choice_options", {{"category", "Attendance"}});
  EXPECT_EQ(refused, (json{{"code", "RECORD_INPUT_INVALID"}, {"message", "選択肢の種類を確認してください。"}}));
}

TEST_F(RegisterCommandsTest, SupportRecordsAreSavedListedAndUpdatedUnderTheOptimisticCheck) {
  const json user = value("create_user", {{"input", user_input("さくら")}});
  json input = {{"userId", user["id"]},      {"recordDate", "2026-01-05"}, {"attendanceCode", "present"},
                {"startTime", "09:30"},      {"endTime", "15:00"},         {"workContent", "軽作業"},
                {"conditionCode", "good"},   {"moodCode", "stable"},       {"personWords", ""},
                {"achievements", "できた"},  {"difficulties", ""},         {"staffSupport", ""},
                {"nextNote", ""},            {"staffId", operator_id_}};
  // Nothing is stored yet, so nothing matches. An explicit null for excludeId is accepted here,
  // and leaving the key out is accepted below.
  EXPECT_EQ(value("check_duplicate_support_record", {{"input", input}, {"excludeId", nullptr}}), json::array());
  const json created = value("create_support_record", {{"input", input}});
  EXPECT_EQ(created["staffNameSnapshot"], "山田");
  EXPECT_EQ(value("check_duplicate_support_record", {{"input", input}}).size(), 1u);

  const json listed = value("list_support_records", {{"filters", {{"month", "2026-01"}}}});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["attendanceLabel"], "出席");
  // The count comes back as a bare JSON number, and an empty filter object matches every record.
  EXPECT_EQ(call("count_support_records_for_export", {{"filters", json::object()}}).json, "1");
  EXPECT_EQ(error("list_support_records", {{"filters", {{"month", "2026-1"}}}})["code"], "RECORD_INPUT_INVALID");

  // Times are kept to the millisecond: let one pass so the update gets a new one.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // The update must carry the updatedAt it was based on. Once it succeeds the stored time moves
  // on, so sending the same input again is refused.
  input["expectedUpdatedAt"] = created["updatedAt"];
  input["workContent"] = "清掃";
  const json updated = value("update_support_record", {{"id", created["id"]}, {"input", input}});
  EXPECT_EQ(updated["workContent"], "清掃");
  // The same expected time again is stale now.
  EXPECT_EQ(error("update_support_record", {{"id", created["id"]}, {"input", input}})["code"], "RECORD_STALE");
  ASSERT_TRUE(ok("archive_support_record", {{"id", created["id"]}, {"reason", "重複"}}));
  EXPECT_EQ(error("get_support_record", {{"id", created["id"]}})["code"], "RECORD_NOT_FOUND");
  // Create, update and archive make three entries; the stale update leaves none.
  EXPECT_EQ(value("list_audit_logs", {{"filters", {{"entityType", "support_record"}}}}).size(), 3u);
}

// The list is written into its reply as the rows are read; its text is the text of the
// collected list, for every filter, for no match, and for a bad filter's refusal.
TEST_F(RegisterCommandsTest, TheRecordListReplyIsTheTextOfTheCollectedList) {
  // The quotes, the emoji and the backslash in the next name make the comparison cover JSON
  // escaping and characters outside the basic plane.
  const std::int64_t sakura = value("create_user", {{"input", user_input("さくら \"桜\" 😀")}})["id"].get<std::int64_t>();
  const std::int64_t kaede = value("create_user", {{"input", user_input("楓\\かえで")}})["id"].get<std::int64_t>();
  const struct {
    std::int64_t user;
    const char* date;
    const char* attendance;
  } saved[] = {{sakura, "2026-01-05", "present"}, {kaede, "2026-01-05", "absent"},
               {sakura, "2026-02-10", "remote"},  {kaede, "2025-12-24", "present"}};
  for (const auto& r : saved) {
    // An absent record is sent with empty start and end times, the others with both filled.
    const bool absent = std::string_view(r.attendance) == "absent";
    json input = {{"userId", r.user},         {"recordDate", r.date},   {"attendanceCode", r.attendance},
                  {"startTime", absent ? "" : "09:30"}, {"endTime", absent ? "" : "15:00"},
                  {"workContent", "軽作業"},  {"conditionCode", "good"}, {"moodCode", "stable"},
                  {"personWords", "休みます"}, {"achievements", ""},      {"difficulties", ""},
                  {"staffSupport", ""},        {"nextNote", ""},         {"staffId", operator_id_}};
    // The streamed call runs only when the assertion fails, so a passing run creates each record
    // once.
    ASSERT_TRUE(ok("create_support_record", {{"input", input}})) << call("create_support_record", {{"input", input}}).json;
  }
  // Each case states one filter twice, as command arguments and as the store's struct, with the
  // rows it should match. Of the four records saved, January 2026 holds 2, the second user has 2,
  // one is remote, and January 2024 has none.
  const struct {
    json args;
    SupportRecordFilters filters;
    std::size_t rows;
  } cases[] = {
      {json::object(), {}, 4},
      {{{"month", "2026-01"}}, {std::string("2026-01"), {}, {}, {}}, 2},
      {{{"userId", kaede}}, {{}, {}, kaede, {}}, 2},
      {{{"attendanceCode", "remote"}}, {{}, {}, {}, std::string("remote")}, 1},
      {{{"month", "2024-01"}}, {std::string("2024-01"), {}, {}, {}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const CommandOutcome listed = call("list_support_records", {{"filters", c.args}});
    ASSERT_TRUE(listed.ok) << listed.json;
    auto collected = db_list_support_records(*app_, c.filters);
    ASSERT_TRUE(collected.has_value());
    EXPECT_EQ(collected->size(), c.rows);
    // Comparing the raw text, not parsed JSON, also pins key order, escaping and row order.
    EXPECT_EQ(listed.json, reply_text(*collected));
  }
  const CommandOutcome refused = call("list_support_records", {{"filters", {{"month", "2026-13"}}}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(json::parse(refused.json)["code"], "RECORD_INPUT_INVALID");
}

}  // namespace
}  // namespace tv
