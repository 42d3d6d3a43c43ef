// Tests of the sample data installation: the users, staff members and records exactly as
// stored, the user counter drawn and advanced, the audit entry byte for byte, the status
// before and after (archived rows not counted), a second installation that changes
// nothing, and failures at every stage that leave nothing of the attempt behind.
#include "maintenance/sample_data.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "store/staff.h"
#include "store/store_test.h"
#include "store/support_records.h"

namespace tv {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Written out here instead of using kSampleUserNote, so a change of that constant alone makes the
// tests fail. The same holds for the memo below.
constexpr const char* kNoteText = "試作用の架空サンプルデータです。";
constexpr const char* kMemoText = "試作用の架空サンプル職員です。";
// Expected when the user counter cannot be drawn from.
constexpr const char* kCounterMessage = "利用者コードの採番設定を確認してください。";
// Expected when find_sample_staff_id finds no active row for a record's staff code.
constexpr const char* kStaffMessage = "サンプルデータの職員候補を確認してください。";

// The ten records as they must be stored: user name, date, attendance, start, end, work
// content, condition, mood, person's words, achievements, difficulties, staff support,
// next note, staff code; "<null>" where the field was left empty.
const Rows kExpectedRecords = {
    {"利用者A", "2026-07-01", "present", "10:00", "15:00", "袋詰め作業", "normal", "normal",
     "作業手順を確認したいとの発言がありました。", "手順表を見ながら最後まで取り組めました。", "<null>",
     "手順を一緒に確認しました。", "次回も同じ手順表を使用します。", "SAMPLE-STAFF-001"},
    {"利用者B", "2026-07-02", "absent", "<null>", "<null>", "<null>", "slightly_unwell", "anxious",
     "本日は休むとの連絡がありました。", "<null>", "来所が難しい状態でした。",
     "連絡内容を確認し、次回来所予定を共有しました。", "次回来所時に体調を確認します。", "SAMPLE-STAFF-002"},
    {"利用者C", "2026-07-03", "remote", "09:30", "12:00", "在宅での軽作業", "good", "stable", "<null>",
     "予定していた数量に取り組めました。", "<null>", "電話で作業内容を確認しました。",
     "在宅作業の進み具合を次回確認します。", "SAMPLE-STAFF-003"},
    {"利用者A", "2026-07-04", "late", "11:00", "15:00", "ラベル貼り", "normal", "stable",
     "到着後は作業できますとの発言がありました。", "午後の作業に集中できました。",
     "開始前の準備に時間がかかりました。", "作業開始前に予定を短く確認しました。",
     "開始時の準備を一緒に確認します。", "SAMPLE-STAFF-001"},
    {"利用者B", "2026-07-05", "leave_early", "10:00", "13:00", "封入作業", "slightly_unwell", "normal",
     "早めに帰りたいとの申し出がありました。", "午前中の予定分に取り組めました。",
     "午後の継続は難しい様子でした。", "本人の申し出を確認し、帰宅前に予定を共有しました。",
     "次回来所時に無理のない作業量を確認します。", "SAMPLE-STAFF-002"},
    {"利用者C", "2026-07-06", "present", "<null>", "<null>", "部品の仕分け", "good", "excited",
     "今日は多めに進めたいとの発言がありました。", "予定より多く仕分けできました。", "<null>",
     "休憩の声かけを行いました。", "作業量が増えた日は休憩を確認します。", "SAMPLE-STAFF-003"},
    {"利用者A", "2026-07-07", "present", "10:00", "15:00", "CSV確認用, カンマを含む作業", "normal", "other",
     "本人の発言に改行を含みます。\n次の行も確認します。", "ダブルクォート\"を含む文章を確認します。", "<null>",
     "CSV出力時の文字の扱いを確認するための架空記録です。", "保存先と共有先に注意する想定です。",
     "SAMPLE-STAFF-001"},
    {"利用者B", "2026-07-08", "present", "10:00", "15:00", "箱折り作業", "unwell", "depressed",
     "今日はゆっくり進めたいとの発言がありました。", "休憩を取りながら作業できました。",
     "集中が続きにくい様子がありました。", "短い区切りで作業を確認しました。",
     "次回も作業量を少なめに確認します。", "SAMPLE-STAFF-002"},
    {"利用者A", "2026-07-09", "present", "10:00", "15:00", "二重登録確認用の作業", "normal", "normal",
     "同じ内容の確認用です。", "同じ内容の確認用です。", "<null>", "同じ内容の確認用です。",
     "同じ内容の確認用です。", "SAMPLE-STAFF-001"},
    {"利用者A", "2026-07-09", "present", "10:00", "15:00", "二重登録確認用の作業", "normal", "normal",
     "同じ内容の確認用です。", "同じ内容の確認用です。", "<null>", "同じ内容の確認用です。",
     "同じ内容の確認用です。", "SAMPLE-STAFF-001"},
};

// An operator who is a real staff member, as the audit log's foreign key demands.
class SampleDataTest : public test::StoreTest {
 protected:
  // The operator's row must leave no trace in audit_logs, because a later test reads that table
  // without a filter and expects exactly one entry. A failed ASSERT here keeps the test body from
  // running, so actor_ is set whenever a test uses it.
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    auto member = db_create_staff_member_unaudited(data_folder_, StaffMemberInput{"", "記録 花子", 1, "", false});
    ASSERT_TRUE(member.has_value());
    actor_ = CurrentOperator{member->id, "記録 花子"};
  }

  // The version given here is the one that the audit entry test expects back in app_version.
  std::expected<SampleDataStatus, RecordError> install() { return install_sample_set(data_folder_, actor_, "1.0.0"); }

  // Reads over a connection of its own, so it sees only what an installation has committed. A
  // failed read is reported by EXPECT and answered with a default status, since ASSERT cannot be
  // used in a function that returns a value.
  SampleDataStatus status() {
    Connection db = connect();
    auto read = read_sample_data_status(db);
    EXPECT_TRUE(read.has_value());
    return read.value_or(SampleDataStatus{});
  }

  // Every row of a query, each value as SQLite's text of it ("<null>" for NULL), so that
  // integers and texts compare alike.
  Rows rows_of(const std::string& sql) {
    Connection db = connect();
    // Stays null when the statement cannot be prepared; the loop is then skipped, and finalizing
    // null does nothing.
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
    Rows rows;
    while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        // SQLite converts a number to text here and gives a null pointer for NULL. The text
        // belongs to the statement and is valid only until the next step, so it is copied into the
        // row at once. An empty text stays empty and is thus told apart from NULL.
        const unsigned char* text = sqlite3_column_text(stmt, i);
        row.push_back(text == nullptr ? "<null>" : reinterpret_cast<const char*>(text));
      }
      rows.push_back(std::move(row));
    }
    // The statement must go before the connection it belongs to, which ends with this function.
    sqlite3_finalize(stmt);
    return rows;
  }

  // Everything an installation can touch, to compare before and after.
  Rows footprint() {
    // One row of eight columns. The counters are joined with their update times, so writing the
    // same value again would show as well. Users are only counted, which is why the fault test
    // compares their full rows in addition.
    return rows_of(
        "SELECT (SELECT COUNT(*) FROM users), (SELECT COUNT(*) FROM staff_members), "
        "(SELECT COUNT(*) FROM support_records), (SELECT COUNT(*) FROM audit_logs), "
        "(SELECT COUNT(*) FROM sample_data_runs), "
        "(SELECT value || '@' || updated_at FROM app_settings WHERE key = 'next_user_number'), "
        "(SELECT value || '@' || updated_at FROM app_settings WHERE key = 'next_staff_number'), "
        "(SELECT group_concat(id || ':' || display_name || ':' || is_archived || ':' || updated_at) "
        "FROM staff_members)");
  }

  // Its staff_id is the row created in SetUp; the fault test changes a copy of it to get an
  // operator without a row.
  CurrentOperator actor_;
};

// Includes inserted_at, so a second installation that recorded a new time would be noticed. Each
// field has its own EXPECT, and a failure names the one that differs.
void expect_same_status(const SampleDataStatus& a, const SampleDataStatus& b) {
  EXPECT_EQ(a.sample_set_code, b.sample_set_code);
  EXPECT_EQ(a.installed, b.installed);
  EXPECT_EQ(a.sample_user_count, b.sample_user_count);
  EXPECT_EQ(a.sample_record_count, b.sample_record_count);
  EXPECT_EQ(a.inserted_at, b.inserted_at);
}

// Without a bookkeeping row inserted_at has no value. The two counts come from queries of their
// own and do not depend on that row.
TEST_F(SampleDataTest, ANewDatabaseHasTheSetNotInstalled) {
  const SampleDataStatus before = status();
  EXPECT_EQ(before.sample_set_code, "initial_v1");
  EXPECT_FALSE(before.installed);
  EXPECT_EQ(before.sample_user_count, 0);
  EXPECT_EQ(before.sample_record_count, 0);
  EXPECT_EQ(before.inserted_at, std::nullopt);
}

// A new database has its counter at 1. Three users are drawn, so the codes are U-0001 to U-0003
// and the counter ends at 4.
TEST_F(SampleDataTest, InstallationStoresTheUsersAndAdvancesTheCounter) {
  auto installed = install();
  ASSERT_TRUE(installed.has_value()) << installed.error().message;
  EXPECT_TRUE(installed->installed);
  EXPECT_EQ(installed->sample_user_count, 3);
  EXPECT_EQ(installed->sample_record_count, 10);
  // The bookkeeping row's own time, UTC to the second, and nothing else.
  EXPECT_EQ(installed->inserted_at, text_of("SELECT inserted_at FROM sample_data_runs WHERE sample_set_code = 'initial_v1'"));
  ASSERT_TRUE(installed->inserted_at.has_value());
  // "YYYY-MM-DD HH:MM:SS" has 19 characters. The times of users and of the counter carry
  // milliseconds, four characters more, hence the 23 below.
  EXPECT_EQ(installed->inserted_at->size(), 19u);
  EXPECT_EQ(int_of("SELECT COUNT(*) FROM sample_data_runs"), 1);
  // The status returned by the installation must match one read over a new connection, which shows
  // that the rows were committed.
  expect_same_status(*installed, status());

  // Both times of a row come from one INSERT, and SQLite keeps 'now' constant within a single
  // step, so they are equal to the millisecond and the comparison gives 1.
  EXPECT_EQ(rows_of("SELECT user_code, display_name, real_name, kana, note, status, start_date, end_date, "
                    "is_archived, archived_at, is_sample, created_at = updated_at, length(created_at) "
                    "FROM users ORDER BY id"),
            (Rows{{"U-0001", "利用者A", "<null>", "<null>", kNoteText, "active", "<null>", "<null>", "0", "<null>", "1", "1", "23"},
                  {"U-0002", "利用者B", "<null>", "<null>", kNoteText, "paused", "<null>", "<null>", "0", "<null>", "1", "1", "23"},
                  {"U-0003", "利用者C", "<null>", "<null>", kNoteText, "ended", "<null>", "<null>", "0", "<null>", "1", "1", "23"}}));
  // The installation binds an integer; typeof checks that the column has turned it into text.
  EXPECT_EQ(rows_of("SELECT value, typeof(value), length(updated_at) FROM app_settings WHERE key = 'next_user_number'"),
            (Rows{{"4", "text", "23"}}));
}

TEST_F(SampleDataTest, InstallationStoresTheStaffWithoutTouchingTheStaffCounter) {
  // Taken after SetUp has created the operator, so only the effect of the installation is
  // compared. Value and time are joined to catch a rewrite that leaves the number as it was.
  const std::string staff_counter = text_of("SELECT value || updated_at FROM app_settings WHERE key = 'next_staff_number'");
  ASSERT_TRUE(install().has_value());
  // The filter on is_sample leaves out the operator's row. The times have 19 characters here
  // because staff rows are stamped with datetime('now'), without milliseconds.
  EXPECT_EQ(rows_of("SELECT staff_code, display_name, sort_order, memo, is_sample, is_archived, archived_at, "
                    "created_at = updated_at, length(created_at) FROM staff_members WHERE is_sample = 1 ORDER BY id"),
            (Rows{{"SAMPLE-STAFF-001", "サンプル職員A", "9001", kMemoText, "1", "0", "<null>", "1", "19"},
                  {"SAMPLE-STAFF-002", "サンプル職員B", "9002", kMemoText, "1", "0", "<null>", "1", "19"},
                  {"SAMPLE-STAFF-003", "サンプル職員C", "9003", kMemoText, "1", "0", "<null>", "1", "19"}}));
  EXPECT_EQ(text_of("SELECT value || updated_at FROM app_settings WHERE key = 'next_staff_number'"), staff_counter);
}

TEST_F(SampleDataTest, InstallationStoresTheTenRecordsAsOnTheForm) {
  ASSERT_TRUE(install().has_value());
  // Ordering by id gives the order of insertion, which must be that of the set. The joins also
  // check the references: a record without its user or staff row would drop out and make the lists
  // differ. Fields that are empty in the set must come back as NULL.
  EXPECT_EQ(rows_of("SELECT u.display_name, r.record_date, r.attendance_code, r.start_time, r.end_time, "
                    "r.work_content, r.condition_code, r.mood_code, r.person_words, r.achievements, "
                    "r.difficulties, r.staff_support, r.next_note, s.staff_code FROM support_records r "
                    "JOIN users u ON u.id = r.user_id JOIN staff_members s ON s.id = r.staff_id ORDER BY r.id"),
            kExpectedRecords);

  // Labels and the staff name are looked up as for a record entered on the form.
  const std::map<std::string, std::string> labels = {
      {"attendance:present", "出席"},  {"attendance:absent", "欠席"},     {"attendance:late", "遅刻"},
      {"attendance:leave_early", "早退"}, {"attendance:remote", "在宅"},  {"condition:good", "良好"},
      {"condition:normal", "普通"},    {"condition:slightly_unwell", "やや不調"}, {"condition:unwell", "不調"},
      {"mood:stable", "安定"},         {"mood:normal", "普通"},          {"mood:anxious", "不安"},
      {"mood:depressed", "落ち込み"},  {"mood:excited", "興奮"},         {"mood:other", "その他"}};
  // The label keys carry a prefix because "normal" is both a condition and a mood.
  const Rows stored = rows_of(
      "SELECT r.attendance_code, r.attendance_label, r.condition_code, r.condition_label, r.mood_code, "
      "r.mood_label, r.staff_name_snapshot, s.display_name, r.is_sample, r.is_archived, r.archived_at, "
      "r.created_at = r.updated_at FROM support_records r JOIN staff_members s ON s.id = r.staff_id ORDER BY r.id");
  // Without this check an empty result would pass, as the loop would have nothing to compare.
  ASSERT_EQ(stored.size(), 10u);
  for (const auto& row : stored) {
    EXPECT_EQ(row[1], labels.at("attendance:" + row[0]));
    EXPECT_EQ(row[3], labels.at("condition:" + row[2]));
    EXPECT_EQ(row[5], labels.at("mood:" + row[4]));
    // The name stored in the record must equal the current name of the staff row it points to.
    EXPECT_EQ(row[6], row[7]);
    // In order: marked as sample, not archived, no archiving time, and created and updated at the
    // same moment.
    EXPECT_EQ((std::vector<std::string>{row[8], row[9], row[10], row[11]}),
              (std::vector<std::string>{"1", "0", "<null>", "1"}));
  }
}

TEST_F(SampleDataTest, TheTwinRecordsAreFoundAsDuplicatesOfEachOther) {
  ASSERT_TRUE(install().has_value());
  // Both rows belong to the same user and staff member; ordering by id makes ids[0] the one stored
  // first.
  const Rows ids = rows_of("SELECT id, user_id, staff_id FROM support_records WHERE record_date = '2026-07-09' ORDER BY id");
  ASSERT_EQ(ids.size(), 2u);
  // Repeats the content of the twin rows, with difficulties left unset as in the set. The ids are
  // taken from the stored row because the test does not know them in advance.
  SupportRecordInput input;
  input.user_id = std::stoll(ids[0][1]);
  input.record_date = "2026-07-09";
  input.attendance_code = "present";
  input.start_time = "10:00";
  input.end_time = "15:00";
  input.work_content = "二重登録確認用の作業";
  input.condition_code = "normal";
  input.mood_code = "normal";
  input.person_words = input.achievements = input.staff_support = input.next_note = "同じ内容の確認用です。";
  input.staff_id = std::stoll(ids[0][2]);
  // The input matches both twins, and the id of the first is passed along. Exactly one hit, the
  // second row, shows that the record with the given id is left out of its own duplicates.
  auto found = db_check_duplicate_support_record(data_folder_, input, std::stoll(ids[0][0]));
  ASSERT_TRUE(found.has_value());
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0].id, std::stoll(ids[1][0]));
}

TEST_F(SampleDataTest, InstallationWritesOneAuditEntry) {
  ASSERT_TRUE(install().has_value());
  // There is no WHERE, so a second entry of any kind would fail the comparison. The operator's id
  // varies and is therefore compared inside the query, which gives 1 on a match. nlohmann::json
  // sorts object keys by their bytes; for these three keys that is also the order in which
  // install_entry sets them.
  EXPECT_EQ(rows_of("SELECT event_type, entity_type, entity_id, action, actor_staff_id = " +
                    std::to_string(actor_.staff_id) +
                    ", actor_staff_name_snapshot, summary, before_data, after_data, reason, app_version, "
                    "record_date, user_id, user_display_name_snapshot, length(occurred_at), "
                    "request_id LIKE 'audit-%' FROM audit_logs"),
            (Rows{{"sample_data.install", "sample_data", "<null>", "create", "1", "記録 花子",
                   "サンプルデータを投入しました。", "<null>",
                   "{\"サンプル種類\":\"initial_v1\",\"利用者\":3,\"支援記録\":10}", "<null>", "1.0.0", "<null>",
                   "<null>", "<null>", "23", "1"}}));
}

TEST_F(SampleDataTest, TheAuditCountsIncludeSampleRowsThatWereThereBefore) {
  // A sample user that the installation did not make, with no row in sample_data_runs, so the set
  // still counts as not installed. The status counts by is_sample alone: 1 old and 3 new users
  // give 4, and the records stay at 10.
  exec("INSERT INTO users (user_code, display_name, status, is_sample) VALUES ('X-1', '旧サンプル', 'active', 1);"
       "UPDATE app_settings SET value = '2' WHERE key = 'next_user_number';");
  auto installed = install();
  ASSERT_TRUE(installed.has_value());
  EXPECT_EQ(installed->sample_user_count, 4);
  EXPECT_EQ(text_of("SELECT after_data FROM audit_logs"), "{\"サンプル種類\":\"initial_v1\",\"利用者\":4,\"支援記録\":10}");
}

TEST_F(SampleDataTest, ASecondInstallationChangesNothingAndWritesNoEntry) {
  auto first = install();
  ASSERT_TRUE(first.has_value());
  // Taken after the first installation, so it already contains its rows and its audit entry.
  // Equality afterwards means that the second call neither drew from the counter nor added an
  // entry.
  const Rows before = footprint();
  auto second = install();
  ASSERT_TRUE(second.has_value());
  expect_same_status(*first, *second);
  EXPECT_EQ(footprint(), before);
}

TEST_F(SampleDataTest, ArchivedSampleRowsAreNotCountedAndTheSetStaysInstalled) {
  ASSERT_TRUE(install().has_value());
  // The lowest id is the first record of the set.
  const std::int64_t record = int_of("SELECT MIN(id) FROM support_records");
  ASSERT_TRUE(db_archive_support_record(data_folder_, record, "確認のため", actor_, "1.0.0").has_value());
  // One of three users and one of ten records are now archived, which leaves 2 and 9. The
  // bookkeeping row is untouched, so installed stays true.
  exec("UPDATE users SET is_archived = 1, archived_at = datetime('now') WHERE user_code = 'U-0003'");
  const SampleDataStatus after = status();
  EXPECT_TRUE(after.installed);
  EXPECT_EQ(after.sample_user_count, 2);
  EXPECT_EQ(after.sample_record_count, 9);

  // Taken after the archiving, so that only the repeated installation is measured. It must not
  // fill the gaps left by the archived rows.
  const Rows before = footprint();
  auto again = install();
  ASSERT_TRUE(again.has_value());
  expect_same_status(*again, after);
  EXPECT_EQ(footprint(), before);
}

// A starting text for next_user_number, the codes the three users must then get, and the text the
// counter must hold afterwards.
struct CounterCase {
  const char* counter;
  std::vector<std::string> codes;
  const char* next;
};

// GoogleTest finds this by argument type, so it must stay in the namespace of CounterCase; it
// prints the case in failure messages.
void PrintTo(const CounterCase& c, std::ostream* os) { *os << "counter " << c.counter; }

class SampleUserCodesTest : public SampleDataTest, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(SampleUserCodesTest, ComeFromTheCounterWhichEndsPastTheLast) {
  const CounterCase& c = GetParam();
  // The counter is set before any user exists, so the codes read below all come from the
  // installation.
  exec("UPDATE app_settings SET value = '" + std::string(c.counter) + "' WHERE key = 'next_user_number'");
  ASSERT_TRUE(install().has_value());
  Rows codes;
  // Each code becomes a row with one column, the shape in which rows_of returns the query.
  for (const std::string& code : c.codes) codes.push_back({code});
  EXPECT_EQ(rows_of("SELECT user_code FROM users ORDER BY id"), codes);
  EXPECT_EQ(text_of("SELECT value FROM app_settings WHERE key = 'next_user_number'"), c.next);
}

// The first case crosses the four-digit width: zeros pad a short number to four digits, but a
// longer one is kept whole, so 9999 is followed by U-10000 and U-10001 and the counter ends at
// 10002. The second shows that a leading plus sign is accepted and disappears once the counter is
// rewritten: +7 gives 7, 8 and 9 and ends as "10".
INSTANTIATE_TEST_SUITE_P(Counters, SampleUserCodesTest,
                         ::testing::Values(CounterCase{"9999", {"U-9999", "U-10000", "U-10001"}, "10002"},
                                           CounterCase{"+7", {"U-0007", "U-0008", "U-0009"}, "10"}));

TEST_F(SampleDataTest, AnExistingActiveSampleStaffCodeIsUsedAsItIs) {
  // The insert of the sample staff skips a code that is taken, and the later lookup by code finds
  // this active row, so the records use it.
  exec("INSERT INTO staff_members (staff_code, display_name, sort_order, memo) "
       "VALUES ('SAMPLE-STAFF-002', '既存 職員', 5, '手作業で登録')");
  ASSERT_TRUE(install().has_value());
  EXPECT_EQ(rows_of("SELECT display_name, sort_order, memo, is_sample FROM staff_members "
                    "WHERE staff_code = 'SAMPLE-STAFF-002'"),
            (Rows{{"既存 職員", "5", "手作業で登録", "0"}}));
  // All three records of 利用者B name SAMPLE-STAFF-002, and DISTINCT folds them into one row. The
  // name in it is that of the existing member, not サンプル職員B.
  EXPECT_EQ(rows_of("SELECT DISTINCT r.staff_name_snapshot, s.staff_code FROM support_records r "
                    "JOIN users u ON u.id = r.user_id JOIN staff_members s ON s.id = r.staff_id "
                    "WHERE u.display_name = '利用者B'"),
            (Rows{{"既存 職員", "SAMPLE-STAFF-002"}}));
  // Only 001 and 003 were inserted as samples; the existing row keeps its is_sample of 0.
  EXPECT_EQ(int_of("SELECT COUNT(*) FROM staff_members WHERE is_sample = 1"), 2);
}

// One way for an installation to fail: the database prepared with `setup`, or an actor
// without a staff row, and the failure expected.
struct FaultCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  // Run before the installation; it may hold rows, a counter value or a trigger.
  std::string setup;
  bool unknown_actor;
  RecordErrorKind kind;
  // Compared exactly, as is the kind.
  std::string message;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class SampleDataFaultTest : public SampleDataTest, public ::testing::WithParamInterface<FaultCase> {};

// Each fault stops the installation at another stage; afterwards the database is as it
// was before the attempt (the counter's time included) and the set is not installed.
TEST_P(SampleDataFaultTest, LeavesNothingOfTheAttemptBehind) {
  const FaultCase& c = GetParam();
  // Must run before the footprint is taken, since what it adds belongs to the state that has to
  // survive unchanged.
  if (!c.setup.empty()) exec(c.setup);
  const Rows before = footprint();
  const Rows users_before = rows_of("SELECT * FROM users");

  CurrentOperator actor = actor_;
  // An id that no staff row has. The rows of the set do not refer to the operator, so the failure
  // comes only with the audit entry, after everything else has been written.
  if (c.unknown_actor) actor.staff_id = actor_.staff_id + 1000;
  auto result = install_sample_set(data_folder_, actor, "1.0.0");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, c.kind);
  EXPECT_EQ(result.error().message, c.message);

  EXPECT_EQ(footprint(), before);
  EXPECT_EQ(rows_of("SELECT * FROM users"), users_before);
  // An absolute check is possible because no setup stores a support record.
  EXPECT_EQ(int_of("SELECT COUNT(*) FROM support_records"), 0);
  EXPECT_FALSE(status().installed);
}

// The value is pasted between single quotes and must not contain one itself.
std::string counter_set_to(const char* value) {
  return std::string("UPDATE app_settings SET value = '") + value + "' WHERE key = 'next_user_number'";
}

// The argument is a table name, optionally followed by a WHEN condition, which fits the place
// before BEGIN in the trigger. RAISE(ABORT) undoes only the failing INSERT and leaves the
// transaction open, so the earlier rows vanish only if the installation itself rolls back.
std::string fault_on_insert_into(const char* table_and_condition) {
  return std::string("CREATE TRIGGER fault BEFORE INSERT ON ") + table_and_condition +
         " BEGIN SELECT RAISE(ABORT, 'injected'); END";
}

// The cases run from the first step to the last. A bad counter stops before any write. With U-0002
// taken, the first user is already stored and the counter already moved to 2 when the second
// INSERT fails. An archived SAMPLE-STAFF-003 blocks the insert of that code but is not found by
// the lookup, so the third record, the first to name it, ends the attempt after two records. The
// triggers then stop the eighth record, the bookkeeping row and the audit entry.
INSTANTIATE_TEST_SUITE_P(
    Faults, SampleDataFaultTest,
    ::testing::Values(
        FaultCase{"counter_zero", counter_set_to("0"), false, RecordErrorKind::Invalid, kCounterMessage},
        FaultCase{"counter_negative", counter_set_to("-3"), false, RecordErrorKind::Invalid, kCounterMessage},
        FaultCase{"counter_letters", counter_set_to("abc"), false, RecordErrorKind::Invalid, kCounterMessage},
        FaultCase{"counter_leading_blank", counter_set_to(" 5"), false, RecordErrorKind::Invalid, kCounterMessage},
        FaultCase{"counter_empty", counter_set_to(""), false, RecordErrorKind::Invalid, kCounterMessage},
        FaultCase{"second_code_taken",
                  "INSERT INTO users (user_code, display_name, status) VALUES ('U-0002', '既存', 'active')", false,
                  RecordErrorKind::Database, ""},
        FaultCase{"sample_staff_only_archived",
                  "INSERT INTO staff_members (staff_code, display_name, is_archived, archived_at) "
                  "VALUES ('SAMPLE-STAFF-003', '退職', 1, datetime('now'))",
                  false, RecordErrorKind::Invalid, kStaffMessage},
        FaultCase{"eighth_record_refused", fault_on_insert_into("support_records WHEN NEW.record_date = '2026-07-08'"),
                  false, RecordErrorKind::Database, ""},
        FaultCase{"bookkeeping_refused", fault_on_insert_into("sample_data_runs"), false, RecordErrorKind::Database, ""},
        FaultCase{"audit_entry_refused", fault_on_insert_into("audit_logs"), false, RecordErrorKind::Database, ""},
        FaultCase{"actor_without_staff_row", "", true, RecordErrorKind::Database, ""}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tv
