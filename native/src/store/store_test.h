// A fixture for tests of the record store: a fresh data folder, a data folder source on it,
// and short ways to run SQL on a connection opened the way the store opens them; the same
// short ways for a database file of a test's own; and a valid support-record input.
// Header-only; for tests alone.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include "base/argument_records.h"
#include "store/database.h"
#include "store/test_folder.h"

namespace tv::test {

// One row of audit_logs as the tests compare it.
struct AuditRow {
  std::string event_type, entity_type;
  std::optional<std::int64_t> entity_id;
  std::string action;
  std::int64_t actor_staff_id = 0;
  std::string actor_name, summary;
  std::optional<std::string> before, after, reason;
  std::string app_version;
  std::optional<std::string> record_date;
  std::optional<std::int64_t> user_id;
  std::optional<std::string> user_name;
};

// The connection `db` holds; when it holds an error, ends the test there: GoogleTest
// reports the exception as the test's failure, so no test goes on without a connection.
inline Connection held_or_end_test(std::expected<Connection, DatabaseError> db) {
  if (!db) throw std::runtime_error("cannot open the test database: " + db.error().detail);
  return std::move(*db);
}

// A working connection to `file` (open_connection: no initialisation); the test ends
// when it cannot be opened.
inline Connection connect(const std::filesystem::path& file) {
  return held_or_end_test(open_connection(file));
}

// Runs a batch on `db` that must succeed.
inline void exec(Connection& db, std::string_view sql) {
  auto done = db.exec(sql);
  ASSERT_TRUE(done.has_value()) << done.error().detail;
}

// An input that passes every check: a present, good and stable day of 10:00-15:00 on
// 2024-05-10 with one long text, for `user_id` written by `staff_id`.
inline SupportRecordInput valid_support_record_input(std::int64_t user_id = 1, std::int64_t staff_id = 1) {
  SupportRecordInput in;
  in.user_id = user_id;
  in.record_date = "2024-05-10";
  in.attendance_code = "present";
  in.start_time = "10:00";
  in.end_time = "15:00";
  in.work_content = "袋詰め作業";
  in.condition_code = "good";
  in.mood_code = "stable";
  in.staff_id = staff_id;
  return in;
}

class StoreTest : public ::testing::Test {
 protected:
  // A connection from open_database (so the file is initialised first).
  Connection connect() {
    return held_or_end_test(open_database(data_folder_));
  }

  // Runs a batch that must succeed.
  void exec(std::string_view sql) {
    Connection db = connect();
    auto done = db.exec(sql);
    ASSERT_TRUE(done.has_value()) << done.error().detail;
  }

  // The first column of the first row as text; "<null>" for NULL, "<no row>" when the
  // query gives none (or fails), "<not text>" for another storage class.
  std::string text_of(std::string_view sql) {
    Connection db = connect();
    auto stmt = db.prepare(sql);
    if (!stmt || !stmt->step_row()) return "<no row>";
    auto value = stmt->column_optional_text(0);
    if (!value) return "<not text>";
    return value->value_or("<null>");
  }

  // The first column of the first row as an integer; -1 when there is none.
  std::int64_t int_of(std::string_view sql) {
    Connection db = connect();
    auto stmt = db.prepare(sql);
    if (!stmt || !stmt->step_row()) return -1;
    return stmt->column_int64(0).value_or(-1);
  }

  // Every audit entry whose rows match `where` (an SQL condition of the test's own), oldest first.
  std::vector<AuditRow> audit_rows(std::string_view where = "1") {
    Connection db = connect();
    auto stmt = db.prepare(
        "SELECT event_type, entity_type, entity_id, action, actor_staff_id, actor_staff_name_snapshot, "
        "summary, before_data, after_data, reason, app_version, record_date, user_id, "
        "user_display_name_snapshot FROM audit_logs WHERE " + std::string(where) + " ORDER BY id");
    EXPECT_TRUE(stmt.has_value());
    std::vector<AuditRow> rows;
    while (stmt && stmt->step().value_or(false)) {
      AuditRow r;
      r.event_type = stmt->column_text(0).value_or("");
      r.entity_type = stmt->column_text(1).value_or("");
      r.entity_id = stmt->column_optional_int64(2).value_or(std::nullopt);
      r.action = stmt->column_text(3).value_or("");
      r.actor_staff_id = stmt->column_int64(4).value_or(-1);
      r.actor_name = stmt->column_text(5).value_or("");
      r.summary = stmt->column_text(6).value_or("");
      r.before = stmt->column_optional_text(7).value_or(std::nullopt);
      r.after = stmt->column_optional_text(8).value_or(std::nullopt);
      r.reason = stmt->column_optional_text(9).value_or(std::nullopt);
      r.app_version = stmt->column_text(10).value_or("");
      r.record_date = stmt->column_optional_text(11).value_or(std::nullopt);
      r.user_id = stmt->column_optional_int64(12).value_or(std::nullopt);
      r.user_name = stmt->column_optional_text(13).value_or(std::nullopt);
      rows.push_back(std::move(r));
    }
    return rows;
  }

  TempFolder folder_;
  DataFolderSource data_folder_ = data_folder_at(folder_.path());
};

// `piece` written `n` times.
inline std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

}  // namespace tv::test
