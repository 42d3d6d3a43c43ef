// The statement texts the store exports for the benchmark's floors: each is one whole
// statement that prepares on an initialised file and takes the parameters its contract
// names, so a floor can never run a text the store does not.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string_view>

#include "store/audit_log.h"
#include "store/audit_log_queries.h"
#include "store/choices.h"
#include "store/csv_export.h"
#include "store/record_filters.h"
#include "store/staff.h"
#include "store/store_test.h"
#include "store/support_record_input.h"
#include "store/support_records.h"
#include "store/users.h"

namespace tv {
namespace {

// The fixture comes from StoreTest, whose connect() hands the first test the database that the
// statements are prepared against.
class SharedStatementsTest : public test::StoreTest {};

TEST_F(SharedStatementsTest, EachPreparesAsOneStatementWithItsParameters) {
  struct Case {
    std::string_view name;
    std::string_view sql;
    int parameters;
  };
  // The number is what sqlite3_bind_parameter_count reports: the highest parameter index, not how
  // often parameters appear. A text using ?1 twice and ?2 once counts 2.
  const Case cases[] = {
      {"kSelectActiveSupportRecordSql", kSelectActiveSupportRecordSql, 1},
      {"kListSupportRecordsSql", kListSupportRecordsSql, 4},
      {"kSelectDuplicateSupportRecordsSql", kSelectDuplicateSupportRecordsSql, 8},
      {"kSelectStoredStaffSql", kSelectStoredStaffSql, 1},
      {"kUpdateSupportRecordSql", kUpdateSupportRecordSql, 21},
      {"kInsertSupportRecordSql", kInsertSupportRecordSql, 20},
      {"kCountSupportRecordsForExportSql", kCountSupportRecordsForExportSql, 4},
      {"kExportSupportRecordsSql", kExportSupportRecordsSql, 4},
      {"kListAuditLogsSql", kListAuditLogsSql, 7},
      {"kInsertAuditLogSql", kInsertAuditLogSql, 15},
      {"kSelectActiveChoiceLabelSql", kSelectActiveChoiceLabelSql, 2},
      {"kSelectActiveStaffNameSql", kSelectActiveStaffNameSql, 1},
      {"kSelectActiveUserSql", kSelectActiveUserSql, 1},
      {"kSelectUserDisplayNameSql", kSelectUserDisplayNameSql, 1},
  };
  Connection db = connect();
  for (const Case& c : cases) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // Preparing resolves table and column names against the schema, so a text naming a missing
    // column fails here without being run. ASSERT leaves the test, because the checks below need a
    // compiled statement.
    ASSERT_EQ(sqlite3_prepare_v2(db.handle(), c.sql.data(), static_cast<int>(c.sql.size()), &stmt, &tail),
              SQLITE_OK)
        << c.name << ": " << sqlite3_errmsg(db.handle());
    // SQLite sets tail just past the first statement, so it equals the end only when nothing
    // follows. This is stricter than Connection::prepare, which lets trailing separators through.
    EXPECT_EQ(tail, c.sql.data() + c.sql.size()) << c.name << " holds more than one statement";
    EXPECT_EQ(sqlite3_bind_parameter_count(stmt), c.parameters) << c.name;
    // The checks since the prepare are EXPECTs, which carry on after a mismatch, so the statement
    // is finalised before the connection closes.
    sqlite3_finalize(stmt);
  }
}

TEST_F(SharedStatementsTest, TheRecordListsAreTheirColumnsTheFilterClauseAndTheOrder) {
  // The leading space matters: this text is joined directly to the filter clause and compared
  // character for character.
  const std::string_view order = " ORDER BY records.record_date DESC, records.updated_at DESC, records.id DESC";
  for (std::string_view sql : {kListSupportRecordsSql, kExportSupportRecordsSql}) {
    EXPECT_TRUE(sql.starts_with("SELECT records.")) << sql;
    EXPECT_TRUE(sql.ends_with(std::string(kRecordFilterClause) + std::string(order))) << sql;
  }
  // Equality, not just a matching ending: the count uses the same clause as the export, so with
  // the same four parameters both select the same rows.
  EXPECT_EQ(kCountSupportRecordsForExportSql, "SELECT COUNT(*)" + std::string(kRecordFilterClause));
}

}  // namespace
}  // namespace tv
