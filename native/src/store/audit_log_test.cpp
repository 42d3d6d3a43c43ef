// Tests of the audit-log writer and of the snapshot text: the row that one entry becomes,
// the entry staying inside the caller's transaction, the actor's foreign key, and the
// byte order and compact form of snapshots.
#include "store/audit_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "store/audit_log_queries.h"
#include "store/database.h"
#include "store/store_test.h"
#include "base/test_clock.h"

namespace tv {
namespace {

// Each test gets its own connection in db_ and one staff row, id 5, for the entries' actor to
// point at. The tests insert through this connection and read back through it, except where the
// reader opens the store itself.
class AuditLogWriterTest : public test::StoreTest {
 protected:
  void SetUp() override {
    db_.emplace(connect());
    // The row must exist before any entry is written, because an entry's actor has to be a known
    // staff member. Its name differs from the one in actor_, so a test can tell which of the two
    // was stored.
    auto staff = db_->exec("INSERT INTO staff_members (id, staff_code, display_name) VALUES (5, 'STAFF-005', '佐藤')");
    ASSERT_TRUE(staff.has_value()) << staff.error().detail;
  }

  // A failed count comes back as -1, which matches neither the 0 nor the 1 that the tests expect.
  std::int64_t count_entries() {
    auto count = count_table_rows(*db_, "audit_logs");
    EXPECT_TRUE(count.has_value());
    return count.value_or(-1);
  }

  std::optional<Connection> db_;
  const CurrentOperator actor_{5, "佐藤（旧姓）"};
};

// Sets the nullable columns too, and gives the two ids (42 and 7) and the two snapshots different
// values, so that columns bound in the wrong order show up in the comparison.
AuditLogEntry full_entry() {
  AuditLogEntry entry;
  entry.event_type = "support_record.archive";
  entry.entity_type = "support_record";
  entry.entity_id = 42;
  entry.action = "archive";
  entry.summary = "支援記録を無効化しました。";
  entry.before_data = R"({"気分":"安定"})";
  entry.after_data = R"({"気分":"普通"})";
  entry.reason = "重複入力のため";
  entry.app_version = "1.0.0";
  entry.record_date = "2024-05-01";
  entry.user_id = 7;
  entry.user_display_name_snapshot = "山田";
  return entry;
}

TEST_F(AuditLogWriterTest, WritesEveryColumnOfTheEntry) {
  // The 999 milliseconds tell cutting from rounding: the request id must hold 1800000000, where
  // rounding would give 1800000001.
  const test::TestClock clock(test::TestClock::time_point(std::chrono::milliseconds(1'800'000'000'999)));
  auto written = insert_audit_log(*db_, actor_, full_entry());
  ASSERT_TRUE(written.has_value()) << written.error().detail;

  auto row = db_->prepare(
      "SELECT event_type, entity_type, entity_id, action, actor_staff_id, actor_staff_name_snapshot, "
      "occurred_at, summary, before_data, after_data, reason, app_version, record_date, user_id, "
      "user_display_name_snapshot, request_id FROM audit_logs");
  ASSERT_TRUE(row.has_value());
  ASSERT_TRUE(row->step_row().has_value());
  // A column is read by its position in the SELECT above, so the two must change together. The
  // fallbacks ("" and 0) differ from the expected values, so a failed read fails the check.
  EXPECT_EQ(row->column_text(0).value_or(""), "support_record.archive");
  EXPECT_EQ(row->column_text(1).value_or(""), "support_record");
  EXPECT_EQ(row->column_int64(2).value_or(0), 42);
  EXPECT_EQ(row->column_text(3).value_or(""), "archive");
  EXPECT_EQ(row->column_int64(4).value_or(0), 5);
  EXPECT_EQ(row->column_text(5).value_or(""), "佐藤（旧姓）");  // the operator's copy, not the staff row
  // Only the shape of the time is checked, down to three digits of milliseconds, which keeps the
  // test independent of the time zone.
  EXPECT_TRUE(std::regex_match(row->column_text(6).value_or(""),
                               std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})")))
      << row->column_text(6).value_or("");
  EXPECT_EQ(row->column_text(7).value_or(""), "支援記録を無効化しました。");
  EXPECT_EQ(row->column_text(8).value_or(""), R"({"気分":"安定"})");
  EXPECT_EQ(row->column_text(9).value_or(""), R"({"気分":"普通"})");
  EXPECT_EQ(row->column_text(10).value_or(""), "重複入力のため");
  EXPECT_EQ(row->column_text(11).value_or(""), "1.0.0");
  EXPECT_EQ(row->column_text(12).value_or(""), "2024-05-01");
  EXPECT_EQ(row->column_int64(13).value_or(0), 7);
  EXPECT_EQ(row->column_text(14).value_or(""), "山田");

  EXPECT_EQ(row->column_text(15).value_or(""), "audit-1800000000");  // the whole seconds of the clock
  // The fallback is true, so an error in this step fails the test just as a second row would.
  EXPECT_FALSE(row->step().value_or(true));  // exactly one row
}

TEST_F(AuditLogWriterTest, AbsentValuesAreStoredAsNull) {
  AuditLogEntry entry;
  entry.event_type = "backup.restore";
  entry.entity_type = "restore";
  entry.action = "restore";
  entry.summary = "バックアップから復元しました。ファイル名: a.tvb";
  entry.app_version = "1.0.0";
  ASSERT_TRUE(insert_audit_log(*db_, actor_, entry).has_value());

  auto row = db_->prepare(
      "SELECT entity_id, before_data, after_data, reason, record_date, user_id, "
      "user_display_name_snapshot, id FROM audit_logs");
  ASSERT_TRUE(row.has_value());
  ASSERT_TRUE(row->step_row().has_value());
  // Columns 0 to 6 are the nullable ones; column 7 is the id, needed for the lookup below.
  for (int column = 0; column < 7; ++column) EXPECT_TRUE(row->column_is_null(column)) << column;

  const std::int64_t id = row->column_int64(7).value_or(0);
  row->reset();  // an unfinished read would keep the reader's initialisation from committing

  // The reader shows the same entry with empty texts and no entity id.
  auto detail = db_get_audit_log(data_folder_, id);
  ASSERT_TRUE(detail.has_value()) << detail.error().database.detail;
  EXPECT_EQ(detail->entity_id, std::nullopt);
  EXPECT_EQ(detail->summary, entry.summary);
  EXPECT_EQ(detail->actor_staff_name_snapshot, "佐藤（旧姓）");
}

TEST_F(AuditLogWriterTest, StaysInsideTheCallersTransaction) {
  {
    auto tx = Transaction::begin(*db_, Transaction::Mode::Immediate);
    ASSERT_TRUE(tx.has_value());
    ASSERT_TRUE(insert_audit_log(*db_, actor_, full_entry()).has_value());
    // SQLite leaves autocommit mode while a transaction is open, so false here means that the
    // insert did not end the caller's transaction.
    EXPECT_FALSE(db_->autocommit());  // neither committed nor ended
    tx->rollback();
  }
  EXPECT_EQ(count_entries(), 0);

  // The same steps with a commit leave one row, which shows that the 0 above came from the
  // rollback and not from an insert that wrote nothing.
  auto tx = Transaction::begin(*db_, Transaction::Mode::Immediate);
  ASSERT_TRUE(tx.has_value());
  ASSERT_TRUE(insert_audit_log(*db_, actor_, full_entry()).has_value());
  ASSERT_TRUE(tx->commit().has_value());
  EXPECT_EQ(count_entries(), 1);
}

TEST_F(AuditLogWriterTest, AnActorWithoutAStaffRowIsRefused) {
  // No staff row has id 999, so the foreign key refuses the insert. SQLite enforces foreign keys
  // only on connections that have them switched on, so the test depends on that setting as well.
  auto written = insert_audit_log(*db_, CurrentOperator{999, "誰か"}, full_entry());
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().kind, DatabaseError::Kind::Sqlite);
  EXPECT_EQ(count_entries(), 0);
}

TEST(SnapshotTextTest, KeysInUtf8ByteOrderWrittenCompactly) {
  nlohmann::json snapshot = nlohmann::json::object();
  snapshot["表示名"] = "山田";
  snapshot["利用者コード"] = "U-0001";
  snapshot["Z"] = 1;
  snapshot["a"] = "改行\nと\"引用符\"";
  snapshot["ふりがな"] = "やまだ";
  snapshot["備考"] = "";
  // The first bytes decide the order: Z is 5A, a is 61, ふ starts with E3, 備 and 利 with E5, 表 with
  // E8. 備 (E5 82) comes before 利 (E5 88) by the second byte. Line breaks and quotes are escaped,
  // while Japanese text stays as it is.
  EXPECT_EQ(snapshot_text(snapshot),
            R"({"Z":1,"a":"改行\nと\"引用符\"","ふりがな":"やまだ","備考":"","利用者コード":"U-0001","表示名":"山田"})");

  // The same data added in another order gives the same text.
  nlohmann::json reordered = nlohmann::json::object();
  for (const char* key : {"ふりがな", "備考", "a", "表示名", "Z", "利用者コード"}) reordered[key] = snapshot[key];
  EXPECT_EQ(snapshot_text(reordered), snapshot_text(snapshot));
}

}  // namespace
}  // namespace tv
