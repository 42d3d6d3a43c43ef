// Tests of the user register: the input checks and their order, trimming and lengths,
// code numbering from the counter, the audit entries and snapshots of the changes, the
// one-way archiving, and the lookups that the support records use.
#include "store/users.h"
#include "store/users_internal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/store_test.h"

namespace tv {

namespace {

using test::repeat;

// The base input of the tests, which passes every check. The fields go by position: display name,
// real name, kana, note, status, start date, end date. Tests alter single fields of a copy, so a
// check that is tightened must still let this one through, or most tests here fail at their first
// creation.
UserInput valid_input() {
  return {"山田さん", "山田太郎", "ヤマダタロウ", "午前のみ", "active", "2024-04-01", "2025-03-31"};
}

// A fresh record store with one staff member, who acts as the operator of every change
// (the audit log refers to the actor's staff row).
class UserStoreTest : public test::StoreTest {
 protected:
  // The staff row must exist before the first change, since each audit entry refers to it. Its id
  // and name are repeated in actor_ below and in the expected audit text, so the three have to
  // change together.
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    exec("INSERT INTO staff_members (id, staff_code, display_name) VALUES (7, 'STAFF-007', '佐藤')");
  }

  // Read as text, not as a number, so that a test sees the exact stored form: "+7" and "1 " stay
  // distinguishable from 7 and 1.
  std::string counter() { return text_of("SELECT value FROM app_settings WHERE key = 'next_user_number'"); }
  std::int64_t user_count() { return int_of("SELECT COUNT(*) FROM users"); }
  std::int64_t audit_count() { return int_of("SELECT COUNT(*) FROM audit_logs"); }

  // Creates a user who is expected to be accepted. A failure is recorded without ending the test,
  // and an empty profile is returned in place of the missing one. Each successful call also draws
  // one code and writes one audit entry, which the counts in the tests include.
  UserProfile create(UserInput input = valid_input()) {
    auto created = db_create_user(data_folder_, input, actor_, "1.0.0");
    EXPECT_TRUE(created.has_value()) << (created ? "" : created.error().message + created.error().database.detail);
    return created.value_or(UserProfile{});
  }

  // The id matches the staff row of SetUp; with any other id the audit entry cannot be stored and
  // the change fails.
  CurrentOperator actor_{7, "佐藤"};
};

// ---- validation ----

struct ValidationCase {
  const char* name;
  UserInput input;
  const char* message;  // nullptr: the input passes
};

// Returns a changed copy of the valid input, so that a case can be written as one expression
// inside the table. The parameter is a plain function pointer, so the lambdas passed to it cannot
// capture.
UserInput with(void (*change)(UserInput&)) {
  UserInput input = valid_input();
  change(input);
  return input;
}

// Cases with one fault pin each message and each limit from both sides; the last three carry two
// faults and pin the order. The limits count characters, not bytes: 50 times あ is 150 bytes of
// UTF-8 and passes, 1000 kanji are 3000 bytes and pass.
TEST(ValidateUserInput, ChecksInOrderAndReportsOnlyTheFirstFailure) {
  const std::vector<ValidationCase> cases = {
      {"valid", valid_input(), nullptr},
      {"display name of spaces", with([](UserInput& i) { i.display_name = " \u3000\t"; }),
       "表示名を入力してください。"},
      {"display name of 51", with([](UserInput& i) { i.display_name = repeat("あ", 51); }),
       "表示名は50文字以内で入力してください。"},
      {"display name of 50", with([](UserInput& i) { i.display_name = repeat("あ", 50); }), nullptr},
      {"real name of 51", with([](UserInput& i) { i.real_name = repeat("a", 51); }),
       "本名は50文字以内で入力してください。"},
      {"kana of 81", with([](UserInput& i) { i.kana = repeat("ア", 81); }),
       "フリガナは80文字以内で入力してください。"},
      {"kana of 80", with([](UserInput& i) { i.kana = repeat("ア", 80); }), nullptr},
      {"note of 1001", with([](UserInput& i) { i.note = repeat("漢", 1001); }),
       "備考は1000文字以内で入力してください。"},
      {"note of 1000 kanji", with([](UserInput& i) { i.note = repeat("漢", 1000); }), nullptr},
      {"status with a space", with([](UserInput& i) { i.status = "active "; }), "利用状態を選択してください。"},
      {"status capitalised", with([](UserInput& i) { i.status = "Active"; }), "利用状態を選択してください。"},
      {"status empty", with([](UserInput& i) { i.status = ""; }), "利用状態を選択してください。"},
      {"status paused", with([](UserInput& i) { i.status = "paused"; }), nullptr},
      {"status ended", with([](UserInput& i) { i.status = "ended"; }), nullptr},
      {"start date 2024-02-30", with([](UserInput& i) { i.start_date = "2024-02-30"; }),
       "利用開始日を正しい日付で入力してください。"},
      {"end date 2024-13-01", with([](UserInput& i) { i.end_date = "2024-13-01"; }),
       "利用終了日を正しい日付で入力してください。"},
      {"end before start", with([](UserInput& i) { i.start_date = "2024-04-01", i.end_date = "2024-03-31"; }),
       "利用終了日は利用開始日以降の日付にしてください。"},
      {"equal dates", with([](UserInput& i) { i.start_date = i.end_date = "2024-04-01"; }), nullptr},
      {"end date alone", with([](UserInput& i) { i.start_date = ""; }), nullptr},
      {"start date alone", with([](UserInput& i) { i.end_date = ""; }), nullptr},
      {"empty display name and bad status",
       with([](UserInput& i) { i.display_name = "", i.status = "x"; }), "表示名を入力してください。"},
      {"long kana and bad start date",
       with([](UserInput& i) { i.kana = repeat("ア", 81), i.start_date = "x"; }),
       "フリガナは80文字以内で入力してください。"},
      {"bad end date and end before start",
       with([](UserInput& i) { i.start_date = "2024-04-01", i.end_date = "2024-02-30"; }),
       "利用終了日を正しい日付で入力してください。"},
  };
  // The case name is printed with each failure, because all cases share the same few lines below.
  for (const ValidationCase& c : cases) {
    auto result = validate_user_input(c.input);
    if (c.message == nullptr) {
      // A valid case that fails is only recorded and the loop goes on with the next one.
      EXPECT_TRUE(result.has_value()) << c.name << ": " << (result ? "" : result.error().message);
    } else {
      // Stops the test here, since the two lines below read the error, which exists only when the
      // input was refused.
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(result.error().kind, UserErrorKind::Invalid) << c.name;
      EXPECT_EQ(result.error().message, c.message) << c.name;
    }
  }
}

// The padding mixes ideographic space, no-break space, line separator, tab and newline, so
// trimming of ASCII blanks alone would not pass. Spaces between words must survive, as in the
// display name and the note. The status carries no padding here because a padded one is refused.
TEST(ValidateUserInput, TrimsWhiteSpaceAtBothEndsButNeverTheStatus) {
  UserInput input{"\u3000 山田 花子\t\u3000", "\u00a0本名\n", " カナ ", "\u2028備考 は 中に\u3000",
                  "paused", " 2024-04-01\u3000", "\t2024-04-30 "};
  auto result = validate_user_input(input);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->display_name, "山田 花子");
  EXPECT_EQ(result->real_name, "本名");
  EXPECT_EQ(result->kana, "カナ");
  EXPECT_EQ(result->note, "備考 は 中に");
  EXPECT_EQ(result->status, "paused");
  EXPECT_EQ(result->start_date, "2024-04-01");
  EXPECT_EQ(result->end_date, "2024-04-30");

  // The length counts the trimmed text: 50 characters with spaces around them pass.
  input = valid_input();
  // Counted before trimming this would be 52 characters and over the limit of 50.
  input.display_name = "\u3000" + repeat("あ", 50) + "\u3000";
  EXPECT_TRUE(validate_user_input(input).has_value());

  input = valid_input();
  // The same ideographic space that is dropped from the display name makes the status an unknown
  // one.
  input.status = "\u3000active";
  EXPECT_EQ(validate_user_input(input).error().message, "利用状態を選択してください。");
}

// The largest value is refused because a creation stores the number plus one: 9223372036854775806
// leaves 9223372036854775807, which still fits a signed 64-bit integer, while drawing
// 9223372036854775807 would overflow. The whole text must be the number, so a blank on either
// side, a fraction or a second sign gives none.
TEST(NextUserNumber, AcceptsSignedDecimalOfAtLeastOneBelowTheLargestValue) {
  EXPECT_EQ(parse_next_user_number("1"), 1);
  EXPECT_EQ(parse_next_user_number("+7"), 7);
  // Leading zeros do not switch to octal: the value is 42, not 34.
  EXPECT_EQ(parse_next_user_number("0042"), 42);
  EXPECT_EQ(parse_next_user_number("9223372036854775806"), 9223372036854775806);
  for (std::string_view bad : {"0", "-5", "-0", "abc", "1 ", " 1", "", "+", "-", "1.0", "0x10",
                               "9223372036854775807", "9223372036854775808", "+-1"}) {
    EXPECT_EQ(parse_next_user_number(bad), std::nullopt) << bad;
  }
  // Four digits are a minimum width, not a limit: 42 is padded to 0042, and 10000 is written in
  // full.
  EXPECT_EQ(format_user_code(1), "U-0001");
  EXPECT_EQ(format_user_code(42), "U-0042");
  EXPECT_EQ(format_user_code(9999), "U-9999");
  EXPECT_EQ(format_user_code(10000), "U-10000");
}

// ---- creation ----

TEST_F(UserStoreTest, CreateStoresTrimmedValuesUnderTheNextCodeAndAdvancesTheCounter) {
  // The blanks around the name show that the returned profile holds the trimmed text, not the
  // input as given.
  UserInput input = valid_input();
  input.display_name = "\u3000山田さん ";
  UserProfile user = create(input);
  EXPECT_EQ(user.user_code, "U-0001");
  EXPECT_EQ(user.display_name, "山田さん");
  EXPECT_EQ(user.real_name, "山田太郎");
  EXPECT_EQ(user.kana, "ヤマダタロウ");
  EXPECT_EQ(user.note, "午前のみ");
  EXPECT_EQ(user.status, "active");
  EXPECT_EQ(user.start_date, "2024-04-01");
  EXPECT_EQ(user.end_date, "2025-03-31");
  // A fresh store starts at 1: that number went into U-0001 and the counter moved on to 2.
  EXPECT_EQ(counter(), "2");
  // A sum of 0 shows in one query that both flags are off.
  EXPECT_EQ(int_of("SELECT is_archived + is_sample FROM users"), 0);

  // Reads the row again through the public lookup, so the check does not rest on the profile that
  // the creation returned.
  auto read = db_get_user(data_folder_, user.id);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->display_name, "山田さん");
  EXPECT_EQ(read->user_code, "U-0001");
}

TEST_F(UserStoreTest, EmptyOptionalTextsAreStoredAsNullAndReadBackEmpty) {
  UserProfile user = create({"田中", "", "", "", "ended", "", ""});
  // Counts the row only if all five optional columns are NULL; an empty string in one of them
  // would bring the count to 0. Callers never meet that NULL: the reads below give empty strings.
  EXPECT_EQ(int_of("SELECT COUNT(*) FROM users WHERE real_name IS NULL AND kana IS NULL AND note IS NULL "
                   "AND start_date IS NULL AND end_date IS NULL"),
            1);
  auto read = db_get_user(data_folder_, user.id);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->real_name, "");
  EXPECT_EQ(read->kana, "");
  EXPECT_EQ(read->note, "");
  EXPECT_EQ(read->start_date, "");
  EXPECT_EQ(read->end_date, "");

  auto list = db_list_users(data_folder_);
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].start_date, "");
  EXPECT_EQ((*list)[0].end_date, "");

  // A text of White_Space alone is empty after trimming, hence NULL too.
  UserProfile spaced = create({"鈴木", "\u3000", " ", "\t", "active", " ", "\u3000"});
  // COALESCE yields NULL only when each of its arguments is NULL, and text_of shows that as
  // "<null>". One column holding an empty string would give that empty string instead.
  EXPECT_EQ(text_of("SELECT COALESCE(real_name, kana, note, start_date, end_date) FROM users WHERE id = " +
                    std::to_string(spaced.id)),
            "<null>");
}

TEST_F(UserStoreTest, CodesGrowPastFourDigitsAndListInTextOrder) {
  // Setting the counter directly reaches the step from four to five digits without thousands of
  // creations.
  exec("UPDATE app_settings SET value = '9999' WHERE key = 'next_user_number'");
  EXPECT_EQ(create().user_code, "U-9999");
  EXPECT_EQ(create().user_code, "U-10000");
  EXPECT_EQ(counter(), "10001");

  // The sign is accepted on reading but not kept: 7 is drawn and the counter is rewritten as plain
  // "8".
  exec("UPDATE app_settings SET value = '+7' WHERE key = 'next_user_number'");
  EXPECT_EQ(create().user_code, "U-0007");
  EXPECT_EQ(counter(), "8");

  exec("UPDATE app_settings SET value = '1000' WHERE key = 'next_user_number'");
  create();
  create();  // U-1001
  auto list = db_list_users(data_folder_);
  ASSERT_TRUE(list.has_value());
  std::vector<std::string> codes;
  for (const UserSummary& user : *list) codes.push_back(user.user_code);
  // Text order is not number order. U-1000 is a prefix of U-10000 and so comes before it; U-10000
  // comes before U-1001 because their fourth digits are 0 and 1. The codes were created in a
  // different order, so the list must be sorted to match.
  EXPECT_EQ(codes, (std::vector<std::string>{"U-0007", "U-1000", "U-10000", "U-1001", "U-9999"}));
}

TEST_F(UserStoreTest, CounterThatCannotBeDrawnFromIsRefusedAndNothingIsStored) {
  // All values run against the same store. That works because a refused creation changes nothing,
  // and it lets the two counts after the loop speak for every value at once.
  for (const char* value : {"0", "-5", "abc", "1 ", "", "9223372036854775807", "9223372036854775808"}) {
    Connection db = connect();
    auto set = prepare_bound(db, "UPDATE app_settings SET value = ?1 WHERE key = 'next_user_number'",
                             std::string(value));
    ASSERT_TRUE(set.has_value());
    ASSERT_TRUE(set->run().has_value());

    auto created = db_create_user(data_folder_, valid_input(), actor_, "1.0.0");
    ASSERT_FALSE(created.has_value()) << value;
    EXPECT_EQ(created.error().kind, UserErrorKind::Invalid) << value;
    EXPECT_EQ(created.error().message, "利用者コードの採番設定を確認してください。") << value;
    // The refused text is still there exactly as set: it is neither repaired nor advanced.
    EXPECT_EQ(counter(), value);
  }
  EXPECT_EQ(user_count(), 0);
  EXPECT_EQ(audit_count(), 0);
}

// Both failures lie in the store and not in the input, so they are reported as Database, unlike
// the unusable counter values of the previous test.
TEST_F(UserStoreTest, MissingCounterOrTakenCodeFailsAsDatabaseAndLeavesNoTrace) {
  create();  // U-0001, counter 2
  // Puts the counter back to a number already used, so the next creation composes U-0001 a second
  // time and meets the existing row.
  exec("UPDATE app_settings SET value = '1' WHERE key = 'next_user_number'");
  auto taken = db_create_user(data_folder_, valid_input(), actor_, "1.0.0");
  ASSERT_FALSE(taken.has_value());
  EXPECT_EQ(taken.error().kind, UserErrorKind::Database);
  EXPECT_EQ(user_count(), 1);
  EXPECT_EQ(audit_count(), 1);
  // Still 1 and not 2: the advance of the counter does not outlive the failed creation. The single
  // user and the single entry counted above come from the first creation.
  EXPECT_EQ(counter(), "1");

  // The initialisation puts a missing counter back; a trigger takes it away again, so
  // the creation meets the store without its counter.
  exec("CREATE TRIGGER drop_counter AFTER INSERT ON app_settings WHEN NEW.key = 'next_user_number' "
       "BEGIN DELETE FROM app_settings WHERE key = 'next_user_number'; END");
  // With the row gone, the next initialisation inserts it again, and that insert is what fires the
  // trigger.
  exec("DELETE FROM app_settings WHERE key = 'next_user_number'");
  auto missing = db_create_user(data_folder_, valid_input(), actor_, "1.0.0");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, UserErrorKind::Database);
  EXPECT_EQ(user_count(), 1);
  EXPECT_EQ(audit_count(), 1);
}

TEST_F(UserStoreTest, FailedAuditEntryRollsTheWholeCreationBack) {
  CurrentOperator stranger{99, "不明"};  // no staff row: the audit entry's foreign key fails
  auto created = db_create_user(data_folder_, valid_input(), stranger, "1.0.0");
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error().kind, UserErrorKind::Database);
  EXPECT_EQ(user_count(), 0);
  EXPECT_EQ(audit_count(), 0);
  // The user row, the audit entry and the counter stand or fall together. A counter at 2 here
  // would mean that a failed creation had used up a code.
  EXPECT_EQ(counter(), "1");
}

// Each call but the listing would fail for another reason if the store opened: the blank name and
// the empty reason as Invalid, the lookup of user 1 as NotFound. Getting Database from all of them
// shows that opening comes first.
TEST_F(UserStoreTest, StoreThatCannotBeOpenedWinsOverInvalidInput) {
  auto data_folder = test::unresolvable_data_folder();
  UserInput bad = valid_input();
  bad.display_name = "";
  for (auto kind : {db_create_user(data_folder, bad, actor_, "1.0.0").error().kind,
                    db_update_user(data_folder, 1, bad, actor_, "1.0.0").error().kind,
                    db_archive_user(data_folder, 1, "", actor_, "1.0.0").error().kind,
                    db_get_user(data_folder, 1).error().kind, db_list_users(data_folder).error().kind}) {
    EXPECT_EQ(kind, UserErrorKind::Database);
  }
}

// ---- audit entries ----

TEST_F(UserStoreTest, CreationWritesTheEntryWithTheExactSnapshotAndNoRealName) {
  // The name holds quotes and a backslash and the note a line break, so the expected text covers
  // JSON escaping. The empty end date must appear as an empty string, not as null or a missing
  // member.
  UserProfile user = create({"山田 \"やま\"\\さん", "山田太郎", "ヤマダ", "改行\nあり", "paused", "2024-04-01", ""});
  // The members stand in the byte order of their UTF-8 keys, not in the order of the fields.
  // Entries are compared as whole text, so another order or added spacing would fail here.
  const std::string snapshot =
      "{\"フリガナ\":\"ヤマダ\",\"メモ\":\"改行\\nあり\",\"利用状態\":\"paused\",\"利用終了日\":\"\","
      "\"利用者コード\":\"U-0001\",\"利用開始日\":\"2024-04-01\",\"表示名\":\"山田 \\\"やま\\\"\\\\さん\"}";
  EXPECT_EQ(user_audit_snapshot(user), snapshot);
  EXPECT_EQ(text_of("SELECT after_data FROM audit_logs"), snapshot);
  // The real name was given at creation, so its absence is a property of the snapshot and not of
  // the input.
  EXPECT_EQ(snapshot.find("山田太郎"), std::string::npos);

  // Joining with || gives NULL as soon as one column is NULL, so a column left unfilled fails the
  // comparison as well as a wrong one.
  EXPECT_EQ(text_of("SELECT event_type || '|' || entity_type || '|' || action || '|' || entity_id || '|' || "
                    "user_id || '|' || actor_staff_id || '|' || actor_staff_name_snapshot || '|' || app_version "
                    "FROM audit_logs"),
            "user.create|user|create|" + std::to_string(user.id) + "|" + std::to_string(user.id) +
                "|7|佐藤|1.0.0");
  EXPECT_EQ(text_of("SELECT summary FROM audit_logs"), "利用者 山田 \"やま\"\\さん を登録しました。");
  EXPECT_EQ(text_of("SELECT user_display_name_snapshot FROM audit_logs"), "山田 \"やま\"\\さん");
  // A creation has no earlier state, no reason and no record date; one of them being set would
  // show up here.
  EXPECT_EQ(text_of("SELECT COALESCE(before_data, reason, record_date) FROM audit_logs"), "<null>");
}

// ---- update ----

TEST_F(UserStoreTest, UpdateStoresTheNewValuesAndLogsBothSnapshots) {
  UserProfile old_user = create();
  // Clears the real name, the note and the start date and changes the other fields, so the update
  // must turn stored texts back into NULL and not just replace them.
  UserInput input{" 山田さん(変更) ", "", "ヤマダ", "", "paused", "", "2025-01-31"};
  auto updated = db_update_user(data_folder_, old_user.id, input, actor_, "1.0.0");
  ASSERT_TRUE(updated.has_value()) << updated.error().message;
  EXPECT_EQ(updated->user_code, "U-0001");
  EXPECT_EQ(updated->display_name, "山田さん(変更)");
  EXPECT_EQ(updated->real_name, "");
  EXPECT_EQ(updated->status, "paused");
  EXPECT_EQ(updated->end_date, "2025-01-31");
  EXPECT_EQ(int_of("SELECT COUNT(*) FROM users WHERE real_name IS NULL AND note IS NULL AND start_date IS NULL"), 1);

  EXPECT_EQ(audit_count(), 2);
  // The creation has already written an entry, so the newest one is picked by the highest id.
  const std::string last = " FROM audit_logs ORDER BY id DESC LIMIT 1";
  EXPECT_EQ(text_of("SELECT event_type || '|' || entity_type || '|' || action" + last), "user.update|user|update");
  EXPECT_EQ(text_of("SELECT summary" + last), "利用者 山田さん(変更) を変更しました。");
  EXPECT_EQ(text_of("SELECT user_display_name_snapshot" + last), "山田さん(変更)");
  // The state before comes from the profile that the creation returned, the state after from the
  // one that the update returned; each must give the very text that was logged.
  EXPECT_EQ(text_of("SELECT before_data" + last), user_audit_snapshot(old_user));
  EXPECT_EQ(text_of("SELECT after_data" + last), user_audit_snapshot(*updated));
  EXPECT_EQ(text_of("SELECT reason" + last), "<null>");
}

// Whether an entry is written depends on the audited fields alone. The one entry counted
// throughout is that of the creation.
TEST_F(UserStoreTest, UpdateWithoutVisibleChangeStoresButWritesNoEntry) {
  UserProfile user = create();
  const std::string id = std::to_string(user.id);
  const std::string stamp = "SELECT updated_at FROM users WHERE id = " + id;

  // The same data again: updated_at moves, no entry.
  exec("UPDATE users SET updated_at = '2000-01-01 00:00:00'");
  ASSERT_TRUE(db_update_user(data_folder_, user.id, valid_input(), actor_, "1.0.0").has_value());
  // The stamp was set to a time long past, so the change is visible even when creation and update
  // fall within the same second.
  EXPECT_NE(text_of(stamp), "2000-01-01 00:00:00");
  EXPECT_EQ(audit_count(), 1);

  // The real name alone: stored, still no entry.
  exec("UPDATE users SET updated_at = '2000-01-01 00:00:00'");
  UserInput renamed = valid_input();
  // The snapshot leaves the real name out, so the state before and after read the same and there
  // is nothing to log, although the row does change.
  renamed.real_name = "山田次郎";
  auto updated = db_update_user(data_folder_, user.id, renamed, actor_, "1.0.0");
  ASSERT_TRUE(updated.has_value());
  EXPECT_EQ(updated->real_name, "山田次郎");
  EXPECT_EQ(text_of("SELECT real_name FROM users WHERE id = " + id), "山田次郎");
  EXPECT_NE(text_of(stamp), "2000-01-01 00:00:00");
  EXPECT_EQ(audit_count(), 1);
  EXPECT_EQ(text_of("SELECT user_code FROM users WHERE id = " + id), "U-0001");
}

TEST_F(UserStoreTest, UpdateChecksTheInputBeforeTheUser) {
  UserInput bad = valid_input();
  bad.status = "unknown";
  // No user has the id 12345, so both the status and the user are at fault; Invalid shows which is
  // checked first. The same id with valid input then gives NotFound.
  auto invalid = db_update_user(data_folder_, 12345, bad, actor_, "1.0.0");
  ASSERT_FALSE(invalid.has_value());
  EXPECT_EQ(invalid.error().kind, UserErrorKind::Invalid);
  EXPECT_EQ(invalid.error().message, "利用状態を選択してください。");

  auto missing = db_update_user(data_folder_, 12345, valid_input(), actor_, "1.0.0");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, UserErrorKind::NotFound);
}

// ---- archiving ----

TEST_F(UserStoreTest, ArchiveHidesTheUserAndLogsTheTrimmedReason) {
  UserProfile user = create();
  // A second user who stays active, so the list below can show that only the archived one is left
  // out.
  UserProfile other = create({"別の人", "", "", "", "active", "", ""});
  ASSERT_TRUE(db_archive_user(data_folder_, user.id, "\u3000退所のため ", actor_, "1.0.0").has_value());

  const std::string last = " FROM audit_logs ORDER BY id DESC LIMIT 1";
  EXPECT_EQ(text_of("SELECT event_type || '|' || entity_type || '|' || action || '|' || entity_id" + last),
            "user.archive|user|archive|" + std::to_string(user.id));
  EXPECT_EQ(text_of("SELECT reason" + last), "退所のため");
  EXPECT_EQ(text_of("SELECT summary" + last), "利用者 山田さん を無効にしました。");
  EXPECT_EQ(text_of("SELECT before_data" + last), user_audit_snapshot(user));
  // Archiving logs the state before and leaves the state after empty.
  EXPECT_EQ(text_of("SELECT after_data" + last), "<null>");
  EXPECT_EQ(text_of("SELECT user_display_name_snapshot" + last), "山田さん");
  EXPECT_EQ(int_of("SELECT COUNT(*) FROM users WHERE is_archived = 1 AND archived_at IS NOT NULL AND id = " +
                   std::to_string(user.id)),
            1);

  auto list = db_list_users(data_folder_);
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].id, other.id);

  // Lookup and update treat an archived user just like an unknown one.
  EXPECT_EQ(db_get_user(data_folder_, user.id).error().kind, UserErrorKind::NotFound);
  EXPECT_EQ(db_update_user(data_folder_, user.id, valid_input(), actor_, "1.0.0").error().kind,
            UserErrorKind::NotFound);

  // Archiving is one-way: a second attempt finds no active user and logs nothing.
  const std::int64_t entries = audit_count();
  auto again = db_archive_user(data_folder_, user.id, "再度", actor_, "1.0.0");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().kind, UserErrorKind::NotFound);
  EXPECT_EQ(audit_count(), entries);
}

TEST_F(UserStoreTest, ArchiveRefusesAnEmptyReasonBeforeLookingForTheUser) {
  UserProfile user = create();
  // The reason is blank and the user unknown at once, so Invalid shows that the reason is checked
  // first.
  auto refused = db_archive_user(data_folder_, 12345, " \u3000", actor_, "1.0.0");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, UserErrorKind::Invalid);
  EXPECT_EQ(refused.error().message, "無効化理由を入力してください。");

  // One character over the limit of 200, for a user who does exist, so the reason alone causes the
  // refusal.
  EXPECT_EQ(db_archive_user(data_folder_, user.id, repeat("理", 201), actor_, "1.0.0").error().message,
            "無効化理由は200文字以内で入力してください。");
  EXPECT_EQ(db_archive_user(data_folder_, 12345, "理由", actor_, "1.0.0").error().kind, UserErrorKind::NotFound);
  // The store holds a single user, so this reads that user's flag: none of the three refused
  // attempts archived anyone, and the one entry counted below is from the creation.
  EXPECT_EQ(int_of("SELECT is_archived FROM users"), 0);
  EXPECT_EQ(audit_count(), 1);
}

// ---- lookups on an open connection ----

TEST_F(UserStoreTest, LookupsTellActiveFromArchivedUsers) {
  UserProfile user = create();
  ASSERT_TRUE(db_archive_user(data_folder_, user.id, "退所", actor_, "1.0.0").has_value());
  UserProfile active = create({"活動中", "", "", "", "active", "", ""});

  Connection db = connect();
  EXPECT_TRUE(ensure_active_user(db, active.id).has_value());
  // An archived and an unknown id must be refused in the same words, so the caller cannot tell
  // them apart. The cast gives both list elements one type, which the loop needs.
  for (std::int64_t id : {user.id, std::int64_t{12345}}) {
    auto refused = ensure_active_user(db, id);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, RecordErrorKind::Invalid);
    EXPECT_EQ(refused.error().message, "利用者を選択してください。");
  }

  auto archived_name = find_user_display_name(db, user.id);
  // Two layers are checked: the outer one tells whether the query worked, the inner one whether a
  // user was found. The name lookup ignores archiving, unlike ensure_active_user above.
  ASSERT_TRUE(archived_name.has_value() && archived_name->has_value());
  EXPECT_EQ((*archived_name)->id, user.id);
  EXPECT_EQ((*archived_name)->display_name, "山田さん");
  auto unknown_name = find_user_display_name(db, 12345);
  ASSERT_TRUE(unknown_name.has_value());
  // An unknown id is an empty result and not an error.
  EXPECT_FALSE(unknown_name->has_value());

  // On the caller's connection an archived user is likewise an empty result; it is db_get_user
  // that reports a user it cannot find as NotFound.
  auto archived_profile = find_active_user(db, user.id);
  ASSERT_TRUE(archived_profile.has_value());
  EXPECT_FALSE(archived_profile->has_value());
  EXPECT_EQ(db_get_user(data_folder_, 12345).error().kind, UserErrorKind::NotFound);
}

}  // namespace
}  // namespace tv
