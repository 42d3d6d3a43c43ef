// Tests of the support-record input: the order of the checks, trimming, lengths in
// characters, the times, the duplicate key, and the row that insert_support_record
// writes with the order of its lookups.
#include "store/support_record_input.h"
#include "store/support_record_input_internal.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "store/staff.h"
#include "store/store_test.h"
#include "store/users.h"

namespace tv {

namespace {

using test::repeat;
using test::valid_support_record_input;

// Exercises the check and the duplicate key as plain functions, and the insertion against a
// database prepared by the fixture. The table cases start from a valid input and apply a small
// edit, so an unexpected result can be traced to that edit. The messages are written out again
// here rather than shared with the code under test, so a changed wording shows up as a failure.
// The insertion tests mostly go through a helper that checks, begins a transaction, inserts and
// commits; the rollback test runs these steps itself to decide how the transaction ends.
constexpr const char* kDate = "記録日を正しい日付で入力してください。";
constexpr const char* kUser = "利用者を選択してください。";
constexpr const char* kAttendance = "出席区分を選択してください。";
constexpr const char* kCondition = "体調を選択してください。";
constexpr const char* kMood = "気分を選択してください。";
constexpr const char* kStaff = "記録職員名を選択してください。";
constexpr const char* kStart = "開始時刻を正しい時刻で入力してください。";
constexpr const char* kEnd = "終了時刻を正しい時刻で入力してください。";
constexpr const char* kOrder = "終了時刻は開始時刻より後にしてください。";
constexpr const char* kContent = "記録内容を1項目以上入力してください。";
constexpr const char* kLength = "長文入力欄は1000文字以内で入力してください。";
constexpr const char* kChoice = "選択肢を確認してください。";

// The six long texts, in the order of the duplicate key.
constexpr std::string SupportRecordInput::*kLongTexts[] = {
    &SupportRecordInput::work_content, &SupportRecordInput::person_words,  &SupportRecordInput::achievements,
    &SupportRecordInput::difficulties, &SupportRecordInput::staff_support, &SupportRecordInput::next_note};

// Turns each outcome into one text that can be compared. An error of another kind gives "<not
// invalid>", which equals none of the messages above and so fails the comparison.
std::string message_of(const std::expected<SupportRecordInput, RecordError>& result) {
  if (result) return "<ok>";
  return result.error().kind == RecordErrorKind::Invalid ? result.error().message : "<not invalid>";
}

// ---- validate_support_record_input ----

TEST(ValidateSupportRecordInput, ReportsTheFirstFailingCheckInOrder) {
  using Edit = std::function<void(SupportRecordInput&)>;
  // One row of the table: `what` names the case in a failure report, `edit` changes a valid input,
  // and `expected` is compared with the text from message_of.
  struct Case {
    const char* what;
    Edit edit;
    std::string expected;  // "<ok>" when the input passes
  };
  // Rows with two faults pin the order of the checks: user 0 together with a date written with
  // slashes must report the date, and an end before the start without any content must report the
  // times. Other rows stand on a border, such as 1000 against 1001 characters, or an end time
  // equal to the start.
  const std::vector<Case> cases = {
      {"valid", [](auto&) {}, "<ok>"},
      {"February 30", [](auto& in) { in.record_date = "2024-02-30"; }, kDate},
      {"empty date", [](auto& in) { in.record_date = ""; }, kDate},
      {"bad date and user 0", [](auto& in) { in.record_date = "2024/05/10"; in.user_id = 0; }, kDate},
      {"user 0", [](auto& in) { in.user_id = 0; }, kUser},
      {"user negative and no codes", [](auto& in) { in.user_id = -3; in.attendance_code = ""; }, kUser},
      {"all three codes empty",
       [](auto& in) { in.attendance_code = ""; in.condition_code = ""; in.mood_code = ""; }, kAttendance},
      {"attendance of spaces", [](auto& in) { in.attendance_code = "\u3000 \t"; }, kAttendance},
      {"condition and mood empty", [](auto& in) { in.condition_code = ""; in.mood_code = ""; }, kCondition},
      {"mood empty and staff 0", [](auto& in) { in.mood_code = "\n"; in.staff_id = 0; }, kMood},
      {"staff 0 and bad start", [](auto& in) { in.staff_id = 0; in.start_time = "24:00"; }, kStaff},
      {"staff negative", [](auto& in) { in.staff_id = -1; }, kStaff},
      {"bad start and bad end", [](auto& in) { in.start_time = "9:30"; in.end_time = "12:60"; }, kStart},
      {"bad end", [](auto& in) { in.end_time = "12:345"; }, kEnd},
      {"end before start", [](auto& in) { in.start_time = "10:00"; in.end_time = "09:59"; }, kOrder},
      {"end before start and no content",
       [](auto& in) { in.start_time = "10:00"; in.end_time = "09:59"; in.work_content = ""; }, kOrder},
      {"end equal to start", [](auto& in) { in.start_time = "10:00"; in.end_time = "10:00"; }, "<ok>"},
      {"no start, end given", [](auto& in) { in.start_time = ""; in.end_time = "09:00"; }, "<ok>"},
      {"start of spaces only", [](auto& in) { in.start_time = "\u3000"; in.end_time = "09:00"; }, "<ok>"},
      {"start given, no end", [](auto& in) { in.start_time = "23:59"; in.end_time = ""; }, "<ok>"},
      {"long texts of white space only",
       [](auto& in) {
         // Mixes ideographic space, tab, line ends and plain space, so the six texts are not empty
         // as given but become empty when trimmed.
         for (auto field : kLongTexts) in.*field = "\u3000\t\r\n \u3000";
       },
       kContent},
      {"no content and a long text",
       [](auto& in) { in.work_content = ""; in.next_note = repeat("あ", 1001); }, kLength},
      {"one visible character", [](auto& in) { in.work_content = "\u3000"; in.next_note = " 済 "; }, "<ok>"},
      {"1000 kanji", [](auto& in) { in.work_content = repeat("漢", 1000); }, "<ok>"},
      {"1001 kanji", [](auto& in) { in.work_content = repeat("漢", 1001); }, kLength},
      {"1000 kanji after an ideographic space",
       [](auto& in) { in.work_content = "\u3000" + repeat("漢", 1000) + "\n"; }, "<ok>"},
  };
  for (const Case& c : cases) {
    // A fresh input for each row, so that no edit carries over into the next one.
    SupportRecordInput in = valid_support_record_input();
    c.edit(in);
    EXPECT_EQ(message_of(validate_support_record_input(in)), c.expected) << c.what;
  }
}

// Takes the fields one at a time to both sides of the limit, so a long text missing from the
// shared list would be noticed. The 1001 characters of the second value take 3003 bytes, while the
// 1000 letters of the first take 1000.
TEST(ValidateSupportRecordInput, LimitsEachOfTheSixLongTextsTo1000Characters) {
  for (auto field : kLongTexts) {
    SupportRecordInput in = valid_support_record_input();
    // The other five texts keep their valid values, so only this field can bring up the length
    // message.
    in.*field = repeat("a", 1000);
    EXPECT_EQ(message_of(validate_support_record_input(in)), "<ok>");
    in.*field = repeat("字", 1001);
    EXPECT_EQ(message_of(validate_support_record_input(in)), kLength);
  }
}

// Pads the twelve texts at both ends and expects the padding gone, with inner white space kept.
// The version text also gets spaces at its ends, but these must survive, because an update
// compares it with the stored updated_at as given.
TEST(ValidateSupportRecordInput, TrimsTheTwelveTextsButNotTheExpectedUpdatedAt) {
  // Goes beyond ASCII with ideographic space, no-break space and line separator; a trim that knew
  // only ASCII white space would leave some of it behind.
  const std::string pad_left = "\u3000\t\u00A0\u2028 ";
  const std::string pad_right = " \r\n\u205F\u3000";
  // Two different ids, so that a mix-up of user and staff member would show below.
  SupportRecordInput in = valid_support_record_input(12, 34);
  const auto pad = [&](std::string& s) { s = pad_left + s + pad_right; };
  pad(in.record_date);
  pad(in.attendance_code);
  pad(in.start_time);
  pad(in.end_time);
  pad(in.condition_code);
  pad(in.mood_code);
  in.work_content = "作業\u3000 内容";  // inner white space stays
  in.person_words = "\u200B言葉\u200B";  // U+200B is no White_Space
  in.achievements = "できた";
  in.difficulties = "難しい";
  in.staff_support = "支援";
  in.next_note = "申し送り";
  // Has to come after the six assignments above, which would otherwise overwrite the padding.
  for (auto field : kLongTexts) pad(in.*field);
  in.expected_updated_at = " 2024-05-10 10:00:00.000 ";

  auto out = validate_support_record_input(in);
  // Stops the test on a refusal, because the lines below dereference `out`.
  ASSERT_TRUE(out.has_value()) << message_of(out);
  EXPECT_EQ(out->record_date, "2024-05-10");
  EXPECT_EQ(out->attendance_code, "present");
  EXPECT_EQ(out->start_time, "10:00");
  EXPECT_EQ(out->end_time, "15:00");
  EXPECT_EQ(out->condition_code, "good");
  EXPECT_EQ(out->mood_code, "stable");
  EXPECT_EQ(out->work_content, "作業\u3000 内容");
  EXPECT_EQ(out->person_words, "\u200B言葉\u200B");
  EXPECT_EQ(out->achievements, "できた");
  EXPECT_EQ(out->difficulties, "難しい");
  EXPECT_EQ(out->staff_support, "支援");
  EXPECT_EQ(out->next_note, "申し送り");
  EXPECT_EQ(out->user_id, 12);
  EXPECT_EQ(out->staff_id, 34);
  // Compared as an optional, so a lost value fails just as a trimmed one does.
  EXPECT_EQ(out->expected_updated_at, std::optional<std::string>(" 2024-05-10 10:00:00.000 "));
}

// ---- collapse_whitespace and build_duplicate_key ----

TEST(CollapseWhitespace, JoinsThePiecesBetweenWhiteSpaceRunsWithOneSpace) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // The bytes C0 A0 are an overlong form of U+0020. A lenient decoder would take them for a space
  // and split the text in two, so the row expects them back unchanged. The stray FF byte must
  // likewise survive, with one space kept on each side.
  const Case cases[] = {
      {"朝礼 参加", "朝礼 参加"},
      {"朝礼  参加", "朝礼 参加"},
      {" \t朝礼 \t 参加\n", "朝礼 参加"},
      {"朝礼\u3000\u3000参加", "朝礼 参加"},
      {"朝礼\u00A0\u2003\u202F参加", "朝礼 参加"},
      {"a\r\nb\u2029c", "a b c"},
      {"朝礼参加", "朝礼参加"},
      {"\u3000\t\n ", ""},
      {"", ""},
      {"Ａｂ  ab", "Ａｂ ab"},        // letters, case and widths stay
      {"a\u200Bb", "a\u200Bb"},       // not White_Space
      {"a\xC0\xA0" "b", "a\xC0\xA0" "b"},  // an overlong space is no space
      {"a \xFF b", "a \xFF b"},       // a stray byte is a piece of its own
  };
  for (const Case& c : cases) EXPECT_EQ(collapse_whitespace(c.text), c.expected) << c.text;
}

// One letter per field makes a swapped order visible, and six empty texts leave only the five
// separators. The later parts compare the keys of whole inputs, first with the white space varied
// and then with the words in another field.
TEST(BuildDuplicateKey, JoinsTheSixCollapsedTextsInFieldOrderWithUnitSeparators) {
  SupportRecordInput in = valid_support_record_input();
  const char* letters[] = {"a", "b", "c", "d", "e", "f"};
  // Relies on kLongTexts having the order of the key: the letter at index 1 goes into the person's
  // words and must come out second.
  for (int i = 0; i < 6; ++i) in.*kLongTexts[i] = letters[i];
  // The literal is cut after each separator because a hex escape takes in every hex digit that
  // follows, and the letters b to f are hex digits.
  EXPECT_EQ(build_duplicate_key(in), "a\x1f" "b\x1f" "c\x1f" "d\x1f" "e\x1f" "f");

  for (auto field : kLongTexts) in.*field = "";
  EXPECT_EQ(build_duplicate_key(in), "\x1f\x1f\x1f\x1f\x1f");

  // Varies the work content alone, so a difference between two keys can come from nothing else.
  const auto key_with_work = [](std::string text) {
    SupportRecordInput r = valid_support_record_input();
    r.work_content = std::move(text);
    return build_duplicate_key(r);
  };
  EXPECT_EQ(key_with_work("朝礼 参加"), key_with_work("朝礼  参加"));
  EXPECT_EQ(key_with_work("朝礼 参加"), key_with_work("朝礼 \t 参加"));
  // The kind and amount of white space between words are ignored, but not whether there is any.
  EXPECT_NE(key_with_work("朝礼 参加"), key_with_work("朝礼参加"));

  // The same words in another field give another key.
  SupportRecordInput moved = valid_support_record_input();
  moved.work_content = "";
  moved.person_words = "袋詰め作業";
  EXPECT_NE(build_duplicate_key(moved), build_duplicate_key(valid_support_record_input()));
}

// ---- insert_support_record ----

// A store with one active and one archived staff member and one active and one
// archived user.
class InsertSupportRecordTest : public test::StoreTest {
 protected:
  // The order matters: `actor_` needs the id of the active staff member, creating a user needs
  // `actor_`, and a person must exist before being archived.
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    staff_ = create_staff("記録 花子");
    archived_staff_ = create_staff("退職 次郎");
    actor_ = CurrentOperator{staff_, "記録 花子"};
    user_ = create_user("山田さん");
    archived_user_ = create_user("鈴木さん");
    // Asserted, because the refusal cases rest on these two being archived. A fatal failure in
    // SetUp keeps the test body from running.
    ASSERT_TRUE(db_archive_staff_member_unaudited(data_folder_, archived_staff_, "退職").has_value());
    ASSERT_TRUE(db_archive_user(data_folder_, archived_user_, "利用終了", actor_, "1.0.0").has_value());
  }

  // Gives 0 after reporting a failure, since ASSERT cannot be used in a function that returns a
  // value. The check refuses a staff id of 0, so such a failure cannot pass unnoticed into a row.
  std::int64_t create_staff(std::string name) {
    auto member = db_create_staff_member_unaudited(data_folder_, StaffMemberInput{"", std::move(name), 0, "", false});
    EXPECT_TRUE(member.has_value());
    return member ? member->id : 0;
  }

  // Gives 0 on failure, as create_staff does. It reads `actor_`, so it may be called only once
  // SetUp has filled that in.
  std::int64_t create_user(std::string name) {
    auto user = db_create_user(data_folder_, UserInput{std::move(name), "", "", "", "active", "", ""}, actor_, "1.0.0");
    EXPECT_TRUE(user.has_value());
    return user ? user->id : 0;
  }

  // Validates and inserts `in` in a transaction of its own, committed on success.
  std::expected<std::int64_t, RecordError> insert(const SupportRecordInput& in, bool is_sample = false,
                                                  std::string_view before = "") {
    Connection db = connect();
    if (!before.empty()) {
      EXPECT_TRUE(db.exec(before).has_value());
    }
    auto valid = validate_support_record_input(in);
    if (!valid) return std::unexpected(valid.error());
    // Immediate takes SQLite's write lock at once, so no other connection can change the looked-up
    // rows between the lookups and the insertion.
    auto tx = Transaction::begin(db, Transaction::Mode::Immediate);
    EXPECT_TRUE(tx.has_value());
    auto id = insert_support_record(db, *valid, is_sample);
    // Only a successful insertion is committed; after a refusal the function returns with the
    // transaction uncommitted.
    if (id) {
      EXPECT_TRUE(tx->commit().has_value());
    }
    return id;
  }

  std::int64_t record_count() { return int_of("SELECT COUNT(*) FROM support_records"); }

  // Zero until SetUp has run, a value that the check accepts neither for a user nor for a staff
  // member.
  std::int64_t staff_ = 0, archived_staff_ = 0, user_ = 0, archived_user_ = 0;
  CurrentOperator actor_;
};

// Combines padding, empty texts and inner white space in one input, so that a single row shows the
// whole path from the check to the columns.
TEST_F(InsertSupportRecordTest, StoresTheTrimmedRowWithLabelsStaffNameAndNulls) {
  SupportRecordInput in = valid_support_record_input(user_, staff_);
  in.record_date = " 2024-05-10\u3000";
  in.attendance_code = "\tlate ";
  in.condition_code = " slightly_unwell";
  in.mood_code = "anxious\n";
  in.start_time = "\u3000";
  in.end_time = "15:00";
  in.work_content = "";
  in.person_words = "  疲れた  です ";
  in.next_note = "明日も\t来る";
  auto id = insert(in);
  ASSERT_TRUE(id.has_value()) << id.error().message << id.error().database.detail;

  Connection db = connect();
  // The NULL tests are done in SQL and come back as 1 or 0, which keeps NULL apart from an empty
  // text. Three of the long texts share one such column, so the later indexes do not match the
  // field numbers of the INSERT.
  auto row = prepare_bound(
      db,
      "SELECT user_id, record_date, attendance_code, attendance_label, start_time IS NULL, end_time, "
      "work_content IS NULL, condition_code, condition_label, mood_code, mood_label, person_words, "
      "achievements IS NULL AND difficulties IS NULL AND staff_support IS NULL, next_note, staff_id, "
      "staff_name_snapshot, duplicate_key, is_archived, is_sample, archived_at IS NULL, created_at, "
      "updated_at FROM support_records WHERE id = ?1",
      *id);
  ASSERT_TRUE(row.has_value());
  ASSERT_TRUE(row->step_row().has_value());
  // The fallback differs from the expected value here and in the checks below, so a column that
  // cannot be read fails its check instead of passing by chance.
  EXPECT_EQ(row->column_int64(0).value_or(-1), user_);
  EXPECT_EQ(row->column_text(1).value_or(""), "2024-05-10");
  EXPECT_EQ(row->column_text(2).value_or(""), "late");
  EXPECT_EQ(row->column_text(3).value_or(""), "遅刻");
  EXPECT_EQ(row->column_int64(4).value_or(0), 1);
  EXPECT_EQ(row->column_text(5).value_or(""), "15:00");
  EXPECT_EQ(row->column_int64(6).value_or(0), 1);
  EXPECT_EQ(row->column_text(7).value_or(""), "slightly_unwell");
  EXPECT_EQ(row->column_text(8).value_or(""), "やや不調");
  EXPECT_EQ(row->column_text(9).value_or(""), "anxious");
  EXPECT_EQ(row->column_text(10).value_or(""), "不安");
  // Both inner spaces stay in the column, whereas the key at index 16 has one space there:
  // collapsing applies to the key only.
  EXPECT_EQ(row->column_text(11).value_or(""), "疲れた  です");
  EXPECT_EQ(row->column_int64(12).value_or(0), 1);
  EXPECT_EQ(row->column_text(13).value_or(""), "明日も\t来る");
  EXPECT_EQ(row->column_int64(14).value_or(-1), staff_);
  EXPECT_EQ(row->column_text(15).value_or(""), "記録 花子");
  // The empty work content puts a separator first. After the person's words come three empty
  // texts, hence four separators in a row before the next note.
  EXPECT_EQ(row->column_text(16).value_or(""), "\x1f疲れた です\x1f\x1f\x1f\x1f明日も 来る");
  EXPECT_EQ(row->column_int64(17).value_or(-1), 0);
  EXPECT_EQ(row->column_int64(18).value_or(-1), 0);
  EXPECT_EQ(row->column_int64(19).value_or(0), 1);
  const std::string created = row->column_text(20).value_or("");
  EXPECT_TRUE(std::regex_match(created, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})"))) << created;
  // Equal to the millisecond, because SQLite gives 'now' a single value while one statement step
  // runs.
  EXPECT_EQ(row->column_text(21).value_or(""), created);
}

// Cases with two faults fix the order of the lookups: an unknown mood together with an archived
// user must give the message about the choice. These inputs pass validate_support_record_input, so
// the refusal has to come from the insertion itself.
TEST_F(InsertSupportRecordTest, RefusesWithTheFirstFailingLookupAndWritesNothing) {
  using Edit = std::function<void(SupportRecordInput&)>;
  struct Case {
    const char* what;
    Edit edit;
    std::string before;  // SQL run on the connection first
    std::string expected;
  };
  // Local copies, so that the lambdas capture the ids by value; naming the members there would
  // capture `this` instead.
  const std::int64_t archived_user = archived_user_, archived_staff = archived_staff_;
  const std::vector<Case> cases = {
      {"unknown attendance", [](auto& in) { in.attendance_code = "holiday"; }, "", kChoice},
      {"attendance in another case", [](auto& in) { in.attendance_code = "Present"; }, "", kChoice},
      {"attendance code as condition", [](auto& in) { in.condition_code = "present"; }, "", kChoice},
      {"inactive mood option", [](auto&) {},
       "UPDATE choice_options SET is_active = 0 WHERE category = 'mood' AND code = 'stable'", kChoice},
      {"unknown mood and archived user",
       [=](auto& in) { in.mood_code = "happy"; in.user_id = archived_user; }, "", kChoice},
      {"archived staff and archived user",
       [=](auto& in) { in.staff_id = archived_staff; in.user_id = archived_user; }, "", kStaff},
      {"unknown staff", [](auto& in) { in.staff_id = 999; }, "", kStaff},
      {"archived user", [=](auto& in) { in.user_id = archived_user; }, "", kUser},
      {"unknown user", [](auto& in) { in.user_id = 999; }, "", kUser},
  };
  for (const Case& c : cases) {
    SupportRecordInput in = valid_support_record_input(user_, staff_);
    c.edit(in);
    auto id = insert(in, false, c.before);
    // Stops before error() is read, which is undefined on an expected that holds a value.
    ASSERT_FALSE(id.has_value()) << c.what;
    EXPECT_EQ(id.error().kind, RecordErrorKind::Invalid) << c.what;
    EXPECT_EQ(id.error().message, c.expected) << c.what;
  }
  // Counted over the whole table after the last case, so a row left behind by any of them would
  // show.
  EXPECT_EQ(record_count(), 0);
}

// Rolls back two insertions and expects no rows, then commits two others and expects both: how the
// write ends must be left to the caller.
TEST_F(InsertSupportRecordTest, WritesInsideTheCallersTransactionWithTheSampleFlag) {
  auto valid = validate_support_record_input(valid_support_record_input(user_, staff_));
  ASSERT_TRUE(valid.has_value());
  {
    // Lives in a block of its own, so this connection and its transaction are gone before the rows
    // are counted and a second connection asks for the write lock.
    Connection db = connect();
    auto tx = Transaction::begin(db, Transaction::Mode::Immediate);
    ASSERT_TRUE(tx.has_value());
    ASSERT_TRUE(insert_support_record(db, *valid, true).has_value());
    // The same input a second time is accepted, since the insertion does not search for
    // duplicates.
    ASSERT_TRUE(insert_support_record(db, *valid, true).has_value());
    tx->rollback();
  }
  EXPECT_EQ(record_count(), 0);  // nothing was committed behind the caller's back

  Connection db = connect();
  auto tx = Transaction::begin(db, Transaction::Mode::Immediate);
  ASSERT_TRUE(tx.has_value());
  auto first = insert_support_record(db, *valid, true);
  // The flags differ, so the final text "1,0" shows that each row kept its own.
  auto second = insert_support_record(db, *valid, false);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_GT(*second, *first);
  ASSERT_TRUE(tx->commit().has_value());
  // The inner query sorts by id first, because group_concat by itself promises no order.
  EXPECT_EQ(text_of("SELECT group_concat(is_sample, ',') FROM (SELECT is_sample FROM support_records ORDER BY id)"),
            "1,0");
}

}  // namespace
}  // namespace tv
