// Tests of the support-record operations: the list with its filters and order, the read
// of one record, creation, the update under the optimistic check (stale, not found,
// missing version), archiving, the duplicate check, and the audit entries with their
// exact snapshots, written only when something visible changed.
#include "store/support_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "store/staff.h"
#include "store/store_test.h"
#include "store/users.h"

namespace tv {
namespace {

using test::AuditRow;

using test::repeat;

// A text in the stored updated_at format but far in the past, so a write that moves the stamp can
// be told from one that does not, without waiting for the clock.
constexpr const char* kOldVersion = "2000-01-01 00:00:00.000";

// One audit_logs row as stored.
std::vector<std::int64_t> ids_of(const auto& rows) {
  // Keeps the rows' own order, so one comparison with an expected list checks which rows came back
  // and how they were sorted. Used for both list summaries and duplicate candidates.
  std::vector<std::int64_t> ids;
  for (const auto& row : rows) ids.push_back(row.id);
  return ids;
}

// Two staff members (the first acts as the operator) and two users, all active.
class SupportRecordsTest : public test::StoreTest {
 protected:
  // The order matters: the staff rows come first because actor_ takes its id from one of them, and
  // create_user passes actor_ on. The first user created is the one the tests expect under the
  // code U-0001. A fatal failure here keeps the test body from running.
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    staff_ = create_staff("記録 花子");
    other_staff_ = create_staff("支援 次郎");
    actor_ = CurrentOperator{staff_, "記録 花子"};
    user_ = create_user("山田さん");
    other_user_ = create_user("鈴木さん");
  }

  // A failed creation marks the test as failed and yields 0, since reading the id from an expected
  // that holds an error would be undefined.
  std::int64_t create_staff(std::string name) {
    auto member = db_create_staff_member_unaudited(data_folder_, StaffMemberInput{"", std::move(name), 0, "", false});
    EXPECT_TRUE(member.has_value());
    return member ? member->id : 0;
  }

  // Passes actor_ to the operation, so it may be called only after SetUp has filled that in. It
  // yields 0 on failure, like create_staff.
  std::int64_t create_user(std::string name) {
    auto user = db_create_user(data_folder_, UserInput{std::move(name), "", "", "", "active", "", ""}, actor_, "1.0.0");
    EXPECT_TRUE(user.has_value());
    return user ? user->id : 0;
  }

  // The valid input for the first user and staff member, with a second long text.
  SupportRecordInput input() const {
    // Builds a fresh value on each call, so a test may change its copy without affecting a later
    // call.
    SupportRecordInput in = test::valid_support_record_input(user_, staff_);
    in.person_words = "楽しかった";
    return in;
  }

  // On failure the message and the database detail are printed together, because which of them
  // says something depends on the kind of error. The caller then gets a default record and carries
  // on, so later expectations may fail as well.
  SupportRecordDetail create(const SupportRecordInput& in) {
    auto created = db_create_support_record(data_folder_, in, actor_, "1.0.0");
    EXPECT_TRUE(created.has_value()) << (created ? "" : created.error().message + created.error().database.detail);
    return created.value_or(SupportRecordDetail{});
  }

  // The input of an edit: the given input carrying the version text the editor loaded.
  static SupportRecordInput editing(SupportRecordInput in, std::optional<std::string> version) {
    // nullopt stands for an input that carries no version at all, which the update answers
    // differently from an empty text. The input is taken by value, so the caller's copy keeps its
    // own version.
    in.expected_updated_at = std::move(version);
    return in;
  }

  // Sets a column of one record to a text, bypassing the operations.
  void set_text(std::int64_t id, std::string_view column, std::string_view value) {
    // The column name is joined into the SQL because a parameter can stand for a value but not for
    // an identifier; the value and the id are bound. No other column changes, so updated_at stays
    // as it was unless it is the column named. An id without a row changes nothing and still
    // counts as success.
    Connection db = connect();
    auto stmt = prepare_bound(db, "UPDATE support_records SET " + std::string(column) + " = ?1 WHERE id = ?2",
                              value, id);
    ASSERT_TRUE(stmt.has_value());
    ASSERT_TRUE(stmt->run().has_value());
  }

  // Reads the column directly, without the active-record condition, so it also gives the version
  // of an archived record.
  std::string updated_at(std::int64_t id) {
    return text_of("SELECT updated_at FROM support_records WHERE id = " + std::to_string(id));
  }

  std::int64_t entries_of(std::string_view event_type) {
    return int_of("SELECT COUNT(*) FROM audit_logs WHERE event_type = '" + std::string(event_type) + "'");
  }

  // Zero until SetUp stores the real ids. GoogleTest builds a new fixture object for each test, so
  // no test sees the ids of another.
  std::int64_t staff_ = 0, other_staff_ = 0, user_ = 0, other_user_ = 0;
  CurrentOperator actor_;
};

// Turns a result of any value type into one comparable text. An Invalid error gives its own
// message, so tests pin the exact sentence the user reads; the other kinds give a tag in angle
// brackets. Success gives "<ok>", so an operation that should have failed shows up as a plain
// mismatch.
template <class T>
std::string error_of(const std::expected<T, RecordError>& result) {
  if (result) return "<ok>";
  switch (result.error().kind) {
    case RecordErrorKind::Database: return "<database>";
    case RecordErrorKind::NotFound: return "<not found>";
    case RecordErrorKind::Stale: return "<stale>";
    case RecordErrorKind::OutOfMemory: return "<out of memory>";
    case RecordErrorKind::Invalid: return result.error().message;
  }
  // Reached only when the kind holds none of the listed values. Leaving out a default label lets
  // the compiler warn when a new kind is not handled above.
  return "<?>";
}

// ---- The audit snapshot ----

TEST(SupportRecordAuditSnapshot, WritesThirteenStringsInKeyByteOrder) {
  SupportRecordDetail record;
  // The ids and the two timestamps get real values so that their absence from the expected text
  // proves they are left out, not merely empty.
  record.id = 5;
  record.user_id = 6;
  record.record_date = "2024-05-10";
  record.attendance_code = "present";
  record.start_time = "10:00";
  record.end_time = "15:00";
  record.work_content = "袋詰め";
  record.condition_code = "good";
  record.mood_code = "stable";
  // Holds ASCII quotes and a line break, which JSON must escape, next to Japanese brackets, which
  // stay as plain UTF-8.
  record.person_words = "「楽しい」\"と\"\n言った";
  record.achievements = "最後まで";
  record.difficulties = "集中";
  record.staff_support = "声かけ";
  record.next_note = "様子見";
  record.staff_id = 7;
  record.staff_name_snapshot = "記録 花子";
  record.created_at = "2024-05-10 01:00:00.000";
  record.updated_at = "2024-05-10 02:00:00.000";
  // The keys follow their UTF-8 bytes, not the order of the fields: でき… begins with E3, 体調 and
  // 作業内容 with E4, 開始時刻 with E9. 記録日 precedes 記録職員名 because 日 (E6) sorts before 職 (E8). A fixed
  // order matters because an update decides whether to write an entry by comparing two such texts.
  EXPECT_EQ(support_record_audit_snapshot(record),
            "{\"できたこと\":\"最後まで\",\"体調\":\"good\",\"作業内容\":\"袋詰め\",\"出席区分\":\"present\","
            "\"困難だったこと\":\"集中\",\"本人の発言\":\"「楽しい」\\\"と\\\"\\n言った\","
            "\"次回への申し送り\":\"様子見\",\"気分\":\"stable\",\"終了時刻\":\"15:00\","
            "\"職員が行った支援\":\"声かけ\",\"記録日\":\"2024-05-10\",\"記録職員名\":\"記録 花子\","
            "\"開始時刻\":\"10:00\"}");

  // Empty fields keep their key with "" instead of being dropped, so a snapshot has the same shape
  // for any record.
  EXPECT_EQ(support_record_audit_snapshot(SupportRecordDetail{}),
            "{\"できたこと\":\"\",\"体調\":\"\",\"作業内容\":\"\",\"出席区分\":\"\",\"困難だったこと\":\"\","
            "\"本人の発言\":\"\",\"次回への申し送り\":\"\",\"気分\":\"\",\"終了時刻\":\"\","
            "\"職員が行った支援\":\"\",\"記録日\":\"\",\"記録職員名\":\"\",\"開始時刻\":\"\"}");
}

// ---- Create and get ----

TEST_F(SupportRecordsTest, CreateReturnsTheStoredRowAndWritesItsEntry) {
  SupportRecordInput in = input();
  // An ideographic space (U+3000) in front and an ASCII space behind: both kinds must be trimmed
  // before the date is checked and stored.
  in.record_date = "\u30002024-05-10 ";
  in.start_time = "";
  in.achievements = " できた ";
  SupportRecordDetail created = create(in);
  EXPECT_GT(created.id, 0);
  EXPECT_EQ(created.user_id, user_);
  EXPECT_EQ(created.record_date, "2024-05-10");
  EXPECT_EQ(created.attendance_code, "present");
  EXPECT_EQ(created.start_time, "");
  EXPECT_EQ(created.achievements, "できた");
  EXPECT_EQ(created.difficulties, "");
  EXPECT_EQ(created.staff_id, staff_);
  EXPECT_EQ(created.staff_name_snapshot, "記録 花子");
  // A new record starts with one and the same stamp in both columns, and that text is the version
  // its first edit has to send back.
  EXPECT_EQ(created.created_at, created.updated_at);

  auto fetched = db_get_support_record(data_folder_, created.id);
  ASSERT_TRUE(fetched.has_value());
  // Comparing snapshots covers all thirteen texts at once. updated_at is not part of a snapshot,
  // so it gets its own check.
  EXPECT_EQ(support_record_audit_snapshot(*fetched), support_record_audit_snapshot(created));
  EXPECT_EQ(fetched->updated_at, created.updated_at);

  // Narrowed to support records so that entries about the users or staff set up for the test
  // cannot be counted.
  auto entries = audit_rows("entity_type = 'support_record'");
  ASSERT_EQ(entries.size(), 1u);
  const AuditRow& e = entries[0];
  EXPECT_EQ(e.event_type, "support_record.create");
  EXPECT_EQ(e.entity_type, "support_record");
  EXPECT_EQ(e.entity_id, created.id);
  EXPECT_EQ(e.action, "create");
  EXPECT_EQ(e.actor_staff_id, staff_);
  EXPECT_EQ(e.actor_name, "記録 花子");
  EXPECT_EQ(e.summary, "山田さん の支援記録を登録しました。");
  // A creation has no earlier state, so the column is NULL; comparing with nullopt tells that
  // apart from an empty text.
  EXPECT_EQ(e.before, std::nullopt);
  EXPECT_EQ(e.after, support_record_audit_snapshot(created));
  EXPECT_EQ(e.reason, std::nullopt);
  EXPECT_EQ(e.app_version, "1.0.0");
  EXPECT_EQ(e.record_date, "2024-05-10");
  EXPECT_EQ(e.user_id, user_);
  EXPECT_EQ(e.user_name, "山田さん");
}

// Covers failures at different depths: a user that was not chosen, a code that does not exist, and
// an audit entry that cannot be written. The counts at the end hold for all three.
TEST_F(SupportRecordsTest, FailedCreationLeavesNeitherRowNorEntry) {
  SupportRecordInput no_user = input();
  no_user.user_id = 0;
  EXPECT_EQ(error_of(db_create_support_record(data_folder_, no_user, actor_, "1.0.0")), "利用者を選択してください。");

  SupportRecordInput unknown_code = input();
  unknown_code.mood_code = "happy";
  EXPECT_EQ(error_of(db_create_support_record(data_folder_, unknown_code, actor_, "1.0.0")), "選択肢を確認してください。");

  // The actor's staff row is missing, so the entry fails after the row was inserted.
  EXPECT_EQ(error_of(db_create_support_record(data_folder_, input(), CurrentOperator{999, "誰か"}, "1.0.0")), "<database>");

  // Zero rows here shows that the record inserted by the third attempt was rolled back together
  // with its failed entry.
  EXPECT_EQ(int_of("SELECT COUNT(*) FROM support_records"), 0);
  EXPECT_EQ(entries_of("support_record.create"), 0);
}

// Nearly every call pairs the broken folder with an argument that would be Invalid on its own: an
// empty date, an empty reason, the month "bad". Getting the database error proves that the
// connection is opened before the arguments are looked at. The read by id has no such argument.
TEST_F(SupportRecordsTest, StoreThatCannotBeOpenedWinsOverInvalidInput) {
  auto broken = test::unresolvable_data_folder();
  SupportRecordInput bad = input();
  bad.record_date = "";
  EXPECT_EQ(error_of(db_create_support_record(broken, bad, actor_, "1.0.0")), "<database>");
  EXPECT_EQ(error_of(db_update_support_record(broken, 1, bad, actor_, "1.0.0")), "<database>");
  EXPECT_EQ(error_of(db_archive_support_record(broken, 1, "", actor_, "1.0.0")), "<database>");
  EXPECT_EQ(error_of(db_check_duplicate_support_record(broken, bad, std::nullopt)), "<database>");
  EXPECT_EQ(error_of(db_list_support_records(broken, {std::string("bad"), {}, {}, {}})), "<database>");
  EXPECT_EQ(error_of(db_get_support_record(broken, 1)), "<database>");
}

TEST_F(SupportRecordsTest, GetFindsOnlyActiveRecords) {
  SupportRecordDetail created = create(input());
  // Only one record exists, so the next id is certain to be unknown.
  EXPECT_EQ(error_of(db_get_support_record(data_folder_, created.id + 1)), "<not found>");
  ASSERT_TRUE(db_archive_support_record(data_folder_, created.id, "誤登録", actor_, "1.0.0").has_value());
  EXPECT_EQ(error_of(db_get_support_record(data_folder_, created.id)), "<not found>");
}

// ---- List ----

TEST_F(SupportRecordsTest, ListOrdersByDateThenLastUpdateThenIdAndShowsTheStoredCopies) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(create(input()).id);
  // Expected order: ids[0] leads with the later date. Among the rest, ids[4] wins by one
  // millisecond, ids[3] and ids[1] share 09:00:00.000 so the higher id goes first, and ids[2] at
  // 08:00 comes last.
  set_text(ids[0], "record_date", "2024-05-11");
  set_text(ids[1], "updated_at", "2024-05-10 09:00:00.000");
  set_text(ids[2], "updated_at", "2024-05-10 08:00:00.000");
  set_text(ids[3], "updated_at", "2024-05-10 09:00:00.000");
  set_text(ids[4], "updated_at", "2024-05-10 09:00:00.001");
  // Written as plain SQL because set_text binds a text and cannot store NULL. The list must show
  // this NULL as "".
  exec("UPDATE support_records SET start_time = NULL WHERE id = " + std::to_string(ids[4]));

  auto list = db_list_support_records(data_folder_, {});
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(ids_of(*list), (std::vector<std::int64_t>{ids[0], ids[4], ids[3], ids[1], ids[2]}));
  // Position 1 is ids[4], the row whose start time was just set to NULL.
  const SupportRecordSummary& row = (*list)[1];
  EXPECT_EQ(row.record_date, "2024-05-10");
  EXPECT_EQ(row.user_code, "U-0001");
  EXPECT_EQ(row.user_display_name, "山田さん");
  EXPECT_EQ(row.attendance_label, "出席");
  EXPECT_EQ(row.start_time, "");
  EXPECT_EQ(row.end_time, "15:00");
  EXPECT_EQ(row.condition_label, "良好");
  EXPECT_EQ(row.mood_label, "安定");
  EXPECT_EQ(row.staff_name_snapshot, "記録 花子");
  EXPECT_EQ(row.updated_at, "2024-05-10 09:00:00.001");
}

TEST_F(SupportRecordsTest, ListFiltersByMonthDateUserAndAttendance) {
  // The same input is changed step by step, so later records inherit earlier edits: may31 is
  // "late" for the first user, while june is "late" for the other user. The one dated 2024-05-20
  // is also "late" for the other user, so it would turn up under several filters if archiving did
  // not hide it.
  SupportRecordInput in = input();
  const std::int64_t may10 = create(in).id;
  in.record_date = "2024-05-31";
  in.attendance_code = "late";
  const std::int64_t may31 = create(in).id;
  in.record_date = "2024-06-01";
  in.user_id = other_user_;
  const std::int64_t june = create(in).id;
  in.record_date = "2024-05-20";
  const std::int64_t archived = create(in).id;
  ASSERT_TRUE(db_archive_support_record(data_folder_, archived, "重複", actor_, "1.0.0").has_value());
  // Records of an archived user stay listed.
  ASSERT_TRUE(db_archive_user(data_folder_, other_user_, "利用終了", actor_, "1.0.0").has_value());

  using Ids = std::vector<std::int64_t>;
  struct Case {
    const char* what;
    SupportRecordFilters filters;
    Ids expected;
  };
  // The filters are given in the order month, date, user, attendance, and are combined with AND,
  // so a month and a date outside it give nothing. Texts are trimmed, and one that is blank after
  // that filters nothing, as does a user id of 0 or below. An unknown attendance code or the month
  // "+2024-5" is no error but matches no record.
  const std::vector<Case> cases = {
      {"none", {}, {june, may31, may10}},
      {"month", {std::string("2024-05"), {}, {}, {}}, {may31, may10}},
      {"month with spaces", {std::string("\u30002024-06 "), {}, {}, {}}, {june}},
      {"signed month matches nothing", {std::string("+2024-5"), {}, {}, {}}, {}},
      {"date", {{}, std::string("2024-05-31"), {}, {}}, {may31}},
      {"month and date of another month", {std::string("2024-06"), std::string("2024-05-31"), {}, {}}, {}},
      {"user", {{}, {}, user_, {}}, {may31, may10}},
      {"archived user", {{}, {}, other_user_, {}}, {june}},
      {"user 0 is every user", {{}, {}, std::int64_t{0}, {}}, {june, may31, may10}},
      {"negative user is every user", {{}, {}, std::int64_t{-4}, {}}, {june, may31, may10}},
      {"attendance", {{}, {}, {}, std::string(" late ")}, {june, may31}},
      {"unknown attendance", {{}, {}, {}, std::string("holiday")}, {}},
      {"spaces only are no filters",
       {std::string(" "), std::string("\u3000"), {}, std::string("\t")}, {june, may31, may10}},
      {"all four", {std::string("2024-05"), std::string("2024-05-31"), user_, std::string("late")}, {may31}},
  };
  for (const Case& c : cases) {
    auto list = db_list_support_records(data_folder_, c.filters);
    ASSERT_TRUE(list.has_value()) << c.what;
    EXPECT_EQ(ids_of(*list), c.expected) << c.what;
  }

  // Both filters are wrong here and the month's message comes back, so the month is checked first.
  // "2024-02-30" has the right shape but names a day that does not exist, and is refused by the
  // next call.
  EXPECT_EQ(error_of(db_list_support_records(data_folder_, {std::string("2024-5"), std::string("2024-02-30"), {}, {}})),
            "対象月を正しい形式で入力してください。");
  EXPECT_EQ(error_of(db_list_support_records(data_folder_, {{}, std::string("2024-02-30"), {}, {}})),
            "記録日を正しい日付で入力してください。");
}

// ---- Update ----

TEST_F(SupportRecordsTest, UpdateStoresTheChangeAndLogsBothSnapshots) {
  SupportRecordDetail created = create(input());
  SupportRecordInput in = input();
  // Changes the user, date, codes, start time and staff member together, so the entry checked
  // below has to show which user and date it is filed under.
  in.user_id = other_user_;
  in.record_date = "2024-05-11";
  in.attendance_code = "remote";
  in.condition_code = "unwell";
  in.mood_code = "other";
  in.start_time = "";
  in.work_content = " 在宅作業 ";
  in.staff_id = other_staff_;
  auto updated = db_update_support_record(data_folder_, created.id, editing(in, created.updated_at), actor_, "1.0.0");
  ASSERT_TRUE(updated.has_value()) << error_of(updated);
  EXPECT_EQ(updated->id, created.id);
  EXPECT_EQ(updated->user_id, other_user_);
  EXPECT_EQ(updated->record_date, "2024-05-11");
  EXPECT_EQ(updated->start_time, "");
  EXPECT_EQ(updated->work_content, "在宅作業");
  EXPECT_EQ(updated->staff_name_snapshot, "支援 次郎");
  // An update never touches the creation stamp.
  EXPECT_EQ(updated->created_at, created.created_at);
  // Joins the three labels with the result of IS NULL: 在宅, 不調 and その他 were looked up again from
  // the new codes, and the final 1 means that the emptied start time is stored as NULL, not "".
  EXPECT_EQ(text_of("SELECT attendance_label || condition_label || mood_label || (start_time IS NULL) "
                    "FROM support_records"),
            "在宅不調その他1");

  auto entries = audit_rows("entity_type = 'support_record'");
  ASSERT_EQ(entries.size(), 2u);
  // Entry 0 is the creation; the update's entry follows it.
  const AuditRow& e = entries[1];
  EXPECT_EQ(e.event_type, "support_record.update");
  EXPECT_EQ(e.action, "update");
  EXPECT_EQ(e.entity_id, created.id);
  // Summary, date and user of the entry come from the record after the change. The earlier date
  // can still be read in the before snapshot; the earlier user cannot, since a snapshot holds no
  // ids.
  EXPECT_EQ(e.summary, "鈴木さん の支援記録を変更しました。");
  EXPECT_EQ(e.before, support_record_audit_snapshot(created));
  EXPECT_EQ(e.after, support_record_audit_snapshot(*updated));
  EXPECT_EQ(e.reason, std::nullopt);
  EXPECT_EQ(e.record_date, "2024-05-11");
  EXPECT_EQ(e.user_id, other_user_);
  EXPECT_EQ(e.user_name, "鈴木さん");
}

TEST_F(SupportRecordsTest, UpdateWithoutVisibleChangeMovesTheVersionButWritesNoEntry) {
  SupportRecordDetail created = create(input());
  // Gives the row a known old version, which the first save matches and the second, sent with the
  // same text, no longer does.
  set_text(created.id, "updated_at", kOldVersion);
  // A copy made when the label read differently: the update reads the label again.
  set_text(created.id, "attendance_label", "旧出席");

  auto updated = db_update_support_record(data_folder_, created.id, editing(input(), kOldVersion), actor_, "1.0.0");
  ASSERT_TRUE(updated.has_value()) << error_of(updated);
  EXPECT_NE(updated->updated_at, kOldVersion);
  EXPECT_EQ(updated->updated_at, updated_at(created.id));
  EXPECT_EQ(text_of("SELECT attendance_label FROM support_records"), "出席");
  // The stored label did change, but a snapshot holds codes and not labels, so the two texts are
  // equal and no entry is due.
  EXPECT_EQ(entries_of("support_record.update"), 0);

  // A second save of the same loaded version is refused and changes nothing.
  EXPECT_EQ(error_of(db_update_support_record(data_folder_, created.id, editing(input(), kOldVersion), actor_, "1.0.0")),
            "<stale>");
  // The refused save must not move the version either, or the editor who saved first would become
  // stale.
  EXPECT_EQ(updated_at(created.id), updated->updated_at);
}

TEST_F(SupportRecordsTest, UpdateTellsStaleFromNotFoundFromMissingVersion) {
  const std::string kMissing = "編集前の更新日時を確認できませんでした。一覧から開き直してください。";
  SupportRecordDetail active = create(input());
  // The archived record lets the cases below tell a hidden row from one that has changed.
  SupportRecordDetail archived = create(input());
  ASSERT_TRUE(db_archive_support_record(data_folder_, archived.id, "誤登録", actor_, "1.0.0").has_value());
  const std::string version = updated_at(active.id);

  const auto update = [&](std::int64_t id, std::optional<std::string> expected) {
    return error_of(db_update_support_record(data_folder_, id, editing(input(), std::move(expected)), actor_, "1.0.0"));
  };
  // An empty version is Stale while an absent one gets its own message, so the two must not be
  // folded together on the way in.
  EXPECT_EQ(update(active.id, ""), "<stale>");  // present, but never a row's version
  EXPECT_EQ(update(active.id, std::nullopt), kMissing);
  EXPECT_EQ(update(active.id, " " + version + " "), "<stale>");  // compared untrimmed
  // For an archived record the answer is not found whatever version is sent, even its true current
  // one, because the search for the row comes before any look at the version.
  EXPECT_EQ(update(archived.id, ""), "<not found>");
  EXPECT_EQ(update(archived.id, std::nullopt), "<not found>");
  EXPECT_EQ(update(archived.id, updated_at(archived.id)), "<not found>");
  // The sum of both ids plus 100 is larger than either, so no record has this id.
  EXPECT_EQ(update(active.id + archived.id + 100, std::nullopt), "<not found>");

  // The input is checked before the record is looked for.
  SupportRecordInput bad = editing(input(), std::nullopt);
  // Three things are wrong at once: the end time precedes the start, the version is missing and
  // the record is archived. The message about the time shows which check runs first.
  bad.end_time = "09:00";
  EXPECT_EQ(error_of(db_update_support_record(data_folder_, archived.id, bad, actor_, "1.0.0")),
            "終了時刻は開始時刻より後にしてください。");

  // None of the refused saves may have moved the version of the active record.
  EXPECT_EQ(updated_at(active.id), version);
  EXPECT_EQ(entries_of("support_record.update"), 0);
}

TEST_F(SupportRecordsTest, UpdateKeepsTheStoredStaffNameWhileTheStaffIdStays) {
  SupportRecordDetail created = create(input());
  // The staff row now carries a new name while the record still holds the name copied when it was
  // created. Saving with the same staff id must keep that copy.
  ASSERT_TRUE(db_update_staff_member_unaudited(data_folder_, staff_, StaffMemberInput{"", "改名 花子", 0, "", false})
                  .has_value());
  SupportRecordInput renamed = editing(input(), created.updated_at);
  // A real change of content, so the save is more than a rewrite of equal values.
  renamed.next_note = "改名後";
  auto kept = db_update_support_record(data_folder_, created.id, renamed, actor_, "1.0.0");
  ASSERT_TRUE(kept.has_value()) << error_of(kept);
  EXPECT_EQ(kept->staff_name_snapshot, "記録 花子");

  // An archived staff member cannot be newly chosen, but a record that already names them can
  // still be edited. The operator is this same member, and the save must still succeed.
  ASSERT_TRUE(db_archive_staff_member_unaudited(data_folder_, staff_, "退職").has_value());
  // Each successful save moves the version, so the next one has to send the text returned by the
  // last.
  SupportRecordInput archived_writer = editing(input(), kept->updated_at);
  archived_writer.next_note = "退職後";
  auto still = db_update_support_record(data_folder_, created.id, archived_writer, actor_, "1.0.0");
  ASSERT_TRUE(still.has_value()) << error_of(still);
  EXPECT_EQ(still->staff_name_snapshot, "記録 花子");

  ASSERT_TRUE(db_archive_staff_member_unaudited(data_folder_, other_staff_, "退職").has_value());
  SupportRecordInput to_archived = editing(input(), still->updated_at);
  // Choosing a different staff member needs an active one. The version sent is current, so the
  // staff member is the only reason for the refusal.
  to_archived.staff_id = other_staff_;
  EXPECT_EQ(error_of(db_update_support_record(data_folder_, created.id, to_archived, actor_, "1.0.0")),
            "記録職員名を選択してください。");

  const std::int64_t third = create_staff("新人 三郎");
  // still->updated_at is valid a second time because the refused save in between left the row
  // alone.
  SupportRecordInput to_active = editing(input(), still->updated_at);
  to_active.staff_id = third;
  auto moved = db_update_support_record(data_folder_, created.id, to_active, actor_, "1.0.0");
  ASSERT_TRUE(moved.has_value()) << error_of(moved);
  EXPECT_EQ(moved->staff_id, third);
  EXPECT_EQ(moved->staff_name_snapshot, "新人 三郎");
}

TEST_F(SupportRecordsTest, FailedUpdateChangesNothing) {
  SupportRecordDetail created = create(input());
  const std::string version = updated_at(created.id);
  // Starts each attempt from a current version and a changed work text, then applies one bad edit.
  // Had any attempt been written, the text read back at the end would be 変更.
  const auto fails_with = [&](std::function<void(SupportRecordInput&)> edit) {
    SupportRecordInput in = editing(input(), version);
    in.work_content = "変更";
    edit(in);
    return error_of(db_update_support_record(data_folder_, created.id, in, actor_, "1.0.0"));
  };
  EXPECT_EQ(fails_with([](auto& in) { in.condition_code = "fine"; }), "選択肢を確認してください。");
  EXPECT_EQ(fails_with([&](auto& in) { in.user_id = 999; }), "利用者を選択してください。");
  // Both ids are unknown and the message is about the staff member, so that lookup comes before
  // the one for the user.
  EXPECT_EQ(fails_with([&](auto& in) { in.staff_id = 999; in.user_id = 999; }), "記録職員名を選択してください。");
  auto stored = db_get_support_record(data_folder_, created.id);
  ASSERT_TRUE(stored.has_value());
  // The fixture's original work text, not the one the attempts sent.
  EXPECT_EQ(stored->work_content, "袋詰め作業");
  EXPECT_EQ(stored->updated_at, version);
  EXPECT_EQ(entries_of("support_record.update"), 0);
}

// ---- Archive ----

TEST_F(SupportRecordsTest, ArchiveHidesTheRecordForGoodAndLogsTheTrimmedReason) {
  SupportRecordDetail created = create(input());
  // A reason made only of spaces, the ideographic one included, counts as missing.
  EXPECT_EQ(error_of(db_archive_support_record(data_folder_, created.id, " \u3000\t", actor_, "1.0.0")),
            "無効化理由を入力してください。");
  // The limit counts characters, not bytes: 理 takes three bytes in UTF-8, yet 200 of them (600
  // bytes) are accepted below and 201 are refused.
  EXPECT_EQ(error_of(db_archive_support_record(data_folder_, created.id, repeat("理", 201), actor_, "1.0.0")),
            "無効化理由は200文字以内で入力してください。");
  EXPECT_EQ(error_of(db_archive_support_record(data_folder_, created.id + 1, "理由", actor_, "1.0.0")), "<not found>");

  const std::string reason = repeat("理", 200);
  set_text(created.id, "updated_at", kOldVersion);
  // With the spaces and the line break around it the text is 203 characters long. It passes
  // because it is trimmed before it is measured.
  ASSERT_TRUE(db_archive_support_record(data_folder_, created.id, "\u3000" + reason + " \n", actor_, "1.0.0").has_value());
  EXPECT_EQ(int_of("SELECT is_archived FROM support_records"), 1);
  // GLOB has to match the whole value, so this also proves that archived_at stops at the seconds,
  // unlike updated_at, which carries milliseconds.
  EXPECT_EQ(int_of("SELECT archived_at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' "
                   "FROM support_records"),
            1);
  // Archiving moves the version as well.
  EXPECT_NE(updated_at(created.id), kOldVersion);

  auto entries = audit_rows("entity_type = 'support_record'");
  ASSERT_EQ(entries.size(), 2u);
  const AuditRow& e = entries[1];
  EXPECT_EQ(e.event_type, "support_record.archive");
  EXPECT_EQ(e.action, "archive");
  EXPECT_EQ(e.entity_id, created.id);
  EXPECT_EQ(e.summary, "山田さん の支援記録を無効にしました。");
  // Still equal to the snapshot taken at creation although updated_at was changed in between,
  // because timestamps are not part of it.
  EXPECT_EQ(e.before, support_record_audit_snapshot(created));
  // There is no state after archiving: to these operations the record no longer exists.
  EXPECT_EQ(e.after, std::nullopt);
  EXPECT_EQ(e.reason, reason);
  EXPECT_EQ(e.record_date, "2024-05-10");
  EXPECT_EQ(e.user_id, user_);

  // Archiving again finds nothing and writes nothing.
  EXPECT_EQ(error_of(db_archive_support_record(data_folder_, created.id, "理由", actor_, "1.0.0")), "<not found>");
  EXPECT_EQ(entries_of("support_record.archive"), 1);
  auto list = db_list_support_records(data_folder_, {});
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->empty());
}

TEST_F(SupportRecordsTest, EntryOfARecordWithoutUserRowNamesTheDefaultUser) {
  // Only a file written without foreign keys can hold such a row.
  exec("PRAGMA foreign_keys = OFF;"
      "INSERT INTO support_records (user_id, record_date, attendance_code, attendance_label, condition_code, "
      "condition_label, mood_code, mood_label, staff_id, staff_name_snapshot, duplicate_key, updated_at) "
      "VALUES (999, '2024-05-10', 'present', '出席', 'good', '良好', 'stable', '安定', " +
      std::to_string(staff_) + ", '記録 花子', NULL, '" + kOldVersion + "')");
  // It is the only row in the table, so no condition is needed to find it.
  const std::int64_t id = int_of("SELECT id FROM support_records");
  ASSERT_TRUE(db_archive_support_record(data_folder_, id, "不明な利用者", actor_, "1.0.0").has_value());
  auto entries = audit_rows("entity_type = 'support_record'");
  ASSERT_EQ(entries.size(), 1u);
  // With no users row to take a name from, the summary falls back to the general word 利用者. The
  // entry's user id is NULL, not the dangling 999, and so is the name.
  EXPECT_EQ(entries[0].summary, "利用者 の支援記録を無効にしました。");
  EXPECT_EQ(entries[0].user_id, std::nullopt);
  EXPECT_EQ(entries[0].user_name, std::nullopt);
}

// ---- Duplicate check ----

TEST_F(SupportRecordsTest, DuplicateCheckMatchesTheSameContentWhateverItsSpacing) {
  SupportRecordInput base = input();
  base.start_time = "";  // stored as NULL, matched by an empty start time
  base.work_content = "朝礼 参加";
  // Creating the same content twice succeeds, since the duplicate check only advises and creation
  // does not enforce it.
  const SupportRecordDetail original = create(base);
  const SupportRecordDetail newer = create(base);
  // Fixed stamps an hour apart make the order of the two hits certain.
  set_text(original.id, "updated_at", "2024-05-10 09:00:00.000");
  set_text(newer.id, "updated_at", "2024-05-10 10:00:00.000");
  const SupportRecordDetail archived = create(base);
  ASSERT_TRUE(db_archive_support_record(data_folder_, archived.id, "重複", actor_, "1.0.0").has_value());
  // A row with a NULL key is never reported, because in SQL a comparison with NULL is not true.
  const SupportRecordDetail keyless = create(base);
  exec("UPDATE support_records SET duplicate_key = NULL WHERE id = " + std::to_string(keyless.id));

  using Edit = std::function<void(SupportRecordInput&)>;
  using Ids = std::vector<std::int64_t>;
  struct Case {
    const char* what;
    Edit edit;
    std::optional<std::int64_t> exclude;
    Ids expected;
  };
  // Copied into locals so that the [=] lambdas below capture plain values and not the fixture's
  // this pointer.
  const std::int64_t other_staff = other_staff_, other_user = other_user_;
  const std::vector<Case> cases = {
      {"same, latest update first", [](auto&) {}, std::nullopt, {newer.id, original.id}},
      {"other condition, mood and spacing",
       [](auto& in) { in.condition_code = "unwell"; in.mood_code = "other"; in.work_content = "\u3000朝礼\t\t参加 "; },
       std::nullopt, {newer.id, original.id}},
      {"own id excluded", [](auto&) {}, newer.id, {original.id}},
      {"unknown id excluded", [](auto&) {}, std::int64_t{999}, {newer.id, original.id}},
      {"words run together", [](auto& in) { in.work_content = "朝礼参加"; }, std::nullopt, {}},
      {"words in another field",
       [](auto& in) { in.work_content = ""; in.person_words = "朝礼 参加"; }, std::nullopt, {}},
      {"long texts differ", [](auto& in) { in.next_note = "追記"; }, std::nullopt, {}},
      {"start time given", [](auto& in) { in.start_time = "10:00"; }, std::nullopt, {}},
      {"end time differs", [](auto& in) { in.end_time = "15:01"; }, std::nullopt, {}},
      {"other attendance", [](auto& in) { in.attendance_code = "late"; }, std::nullopt, {}},
      {"unknown attendance", [](auto& in) { in.attendance_code = "holiday"; }, std::nullopt, {}},
      {"other staff", [=](auto& in) { in.staff_id = other_staff; }, std::nullopt, {}},
      {"other user", [=](auto& in) { in.user_id = other_user; }, std::nullopt, {}},
      {"other date", [](auto& in) { in.record_date = "2024-05-11"; }, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    // Each case edits its own copy, so one edit cannot leak into the next.
    SupportRecordInput in = base;
    c.edit(in);
    auto found = db_check_duplicate_support_record(data_folder_, in, c.exclude);
    ASSERT_TRUE(found.has_value()) << c.what << ": " << error_of(found);
    EXPECT_EQ(ids_of(*found), c.expected) << c.what;
  }

  auto found = db_check_duplicate_support_record(data_folder_, base, std::nullopt);
  // Stops the test when nothing was found, since front() on an empty vector is undefined.
  ASSERT_TRUE(found.has_value() && !found->empty());
  // The first hit is the newer record, as its 10:00 stamp confirms.
  const DuplicateCandidate& hit = found->front();
  EXPECT_EQ(hit.record_date, "2024-05-10");
  EXPECT_EQ(hit.user_code, "U-0001");
  EXPECT_EQ(hit.user_display_name, "山田さん");
  EXPECT_EQ(hit.attendance_label, "出席");
  EXPECT_EQ(hit.staff_name_snapshot, "記録 花子");
  EXPECT_EQ(hit.updated_at, "2024-05-10 10:00:00.000");

  SupportRecordInput invalid = base;
  // These are the two long texts the base input fills. With both blank after trimming nothing is
  // left to record, and the check refuses such input with a message instead of searching.
  invalid.work_content = " ";
  invalid.person_words = "\u3000";
  EXPECT_EQ(error_of(db_check_duplicate_support_record(data_folder_, invalid, std::nullopt)),
            "記録内容を1項目以上入力してください。");
  EXPECT_EQ(entries_of("support_record.update"), 0);
}

}  // namespace
}  // namespace tv
