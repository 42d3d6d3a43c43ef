// Tests of the migrations and the seed: older files brought forward step by step, a
// failing step undoing the whole run, the guarded column additions and the seed that
// writes only what differs.
#include "store/schema.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>

#include "store/database.h"
#include "store/store_test.h"
#include "store/test_folder.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

using test::connect;
using test::exec;
using test::file_bytes;

std::vector<std::string> columns_of(Connection& db, const std::string& table) {
  std::vector<std::string> names;
  auto info = db.prepare("SELECT name FROM pragma_table_info(?1)");
  if (!info || !info->bind_text(1, table)) return names;
  while (info->step().value_or(false)) names.push_back(*info->column_text(0));
  return names;
}

// Compares byte for byte, as add_column_if_missing does. False also when the table itself is
// missing, so a negative check says nothing about whether the table exists.
bool has_column(Connection& db, const std::string& table, const std::string& column) {
  const auto names = columns_of(db, table);
  return std::find(names.begin(), names.end(), column) != names.end();
}

// Maps version to recorded name; version is the primary key, so no entry overwrites another. Empty
// when schema_migrations does not exist.
std::map<std::int64_t, std::string> applied_migrations(Connection& db) {
  std::map<std::int64_t, std::string> applied;
  auto rows = db.prepare("SELECT version, name FROM schema_migrations");
  if (!rows) return applied;
  while (rows->step().value_or(false)) applied[*rows->column_int64(0)] = *rows->column_text(1);
  return applied;
}

// Maps staff id to display order, so that a test can compare all members at once whatever order
// the rows arrive in.
std::map<std::int64_t, std::int64_t> staff_sort_orders(Connection& db) {
  std::map<std::int64_t, std::int64_t> orders;
  auto rows = db.prepare("SELECT id, sort_order FROM staff_members");
  if (!rows) return orders;
  while (rows->step().value_or(false)) orders[*rows->column_int64(0)] = *rows->column_int64(1);
  return orders;
}

// The table name is joined into the SQL because an identifier cannot be bound; only the key is a
// parameter. A missing key, a missing table and a failed read all come back as nullopt.
std::optional<std::string> setting(Connection& db, std::string_view table, std::string_view key) {
  auto row = db.prepare(std::string("SELECT value FROM ") + std::string(table) +
                        " WHERE key = ?1");
  // The order of the three tests matters: the statement is dereferenced only once it has compiled,
  // and the key is bound before the first step.
  if (!row || !row->bind_text(1, key) || !row->step().value_or(false)) return std::nullopt;
  return *row->column_text(0);
}

// A file written at schema version 2 is made of the batches below: before migration 3,
// users has no dates of use and staff_members no display order, memo or archiving
// time, and neither security_settings nor audit_logs exists yet.
constexpr std::string_view kVersion2Migrations =
    "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, "
    "  applied_at TEXT NOT NULL DEFAULT (datetime('now')));"
    "INSERT INTO schema_migrations (version, name) VALUES (1, 'initial_schema'), "
    "  (2, 'sample_data_flags');";

// One user is present, so migration 3 adds start_date and end_date to a table that already holds a
// row.
constexpr std::string_view kVersion2Users =
    "CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, user_code TEXT NOT NULL UNIQUE, "
    "  display_name TEXT NOT NULL, real_name TEXT, kana TEXT, note TEXT, "
    "  status TEXT NOT NULL CHECK (status IN ('active', 'paused', 'ended')), "
    "  is_archived INTEGER NOT NULL DEFAULT 0 CHECK (is_archived IN (0, 1)), "
    "  is_sample INTEGER NOT NULL DEFAULT 0 CHECK (is_sample IN (0, 1)), archived_at TEXT, "
    "  created_at TEXT NOT NULL DEFAULT (datetime('now')), "
    "  updated_at TEXT NOT NULL DEFAULT (datetime('now')));"
    "INSERT INTO users (user_code, display_name, status) VALUES ('U-0001', 'Aさん', 'active');";

// choice_options starts empty, so the options found later come from the seed. next_user_number is
// 8, which tells a kept counter from the seed's 1, and next_staff_number is absent, which leaves
// migration 3 to create it.
constexpr std::string_view kVersion2Common =
    "CREATE TABLE choice_options (id INTEGER PRIMARY KEY AUTOINCREMENT, category TEXT NOT NULL, "
    "  code TEXT NOT NULL, label TEXT NOT NULL, sort_order INTEGER NOT NULL, "
    "  is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)), UNIQUE (category, code));"
    "CREATE TABLE app_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL, "
    "  updated_at TEXT NOT NULL DEFAULT (datetime('now')));"
    "INSERT INTO app_settings (key, value) VALUES ('next_user_number', '8');"
    "CREATE TABLE sample_data_runs (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "  sample_set_code TEXT NOT NULL UNIQUE, inserted_at TEXT NOT NULL DEFAULT (datetime('now')));";

// The explicit ids leave a gap after 3, so an order derived from the id (7 + 10 = 17) cannot be
// mistaken for one counted by position. Once migration 3 adds sort_order with default 0, all five
// rows match its WHERE sort_order = 0.
constexpr std::string_view kVersion2Staff =
    "CREATE TABLE staff_members (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "  staff_code TEXT NOT NULL UNIQUE, display_name TEXT NOT NULL, "
    "  is_sample INTEGER NOT NULL DEFAULT 0 CHECK (is_sample IN (0, 1)), "
    "  is_archived INTEGER NOT NULL DEFAULT 0 CHECK (is_archived IN (0, 1)), "
    "  created_at TEXT NOT NULL DEFAULT (datetime('now')), "
    "  updated_at TEXT NOT NULL DEFAULT (datetime('now')));"
    "INSERT INTO staff_members (id, staff_code, display_name) VALUES "
    "  (1, 'STAFF-001', '一'), (2, 'STAFF-002', '二'), (3, 'STAFF-003', '三'), "
    "  (7, 'S-007', '七'), (8, 'S-008', '八');";

// The same members where staff_members already has its display order (as in a file
// whose migration 3 was cut short by hand): member 8 has order 5 and keeps it.
constexpr std::string_view kVersion2StaffWithOrder =
    "CREATE TABLE staff_members (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "  staff_code TEXT NOT NULL UNIQUE, display_name TEXT NOT NULL, "
    "  sort_order INTEGER NOT NULL DEFAULT 0, "
    "  is_sample INTEGER NOT NULL DEFAULT 0 CHECK (is_sample IN (0, 1)), "
    "  is_archived INTEGER NOT NULL DEFAULT 0 CHECK (is_archived IN (0, 1)), "
    "  created_at TEXT NOT NULL DEFAULT (datetime('now')), "
    "  updated_at TEXT NOT NULL DEFAULT (datetime('now')));"
    "INSERT INTO staff_members (id, staff_code, display_name, sort_order) VALUES "
    "  (1, 'STAFF-001', '一', 0), (2, 'STAFF-002', '二', 0), (3, 'STAFF-003', '三', 0), "
    "  (7, 'S-007', '七', 0), (8, 'S-008', '八', 5);";

// is_sample is already here, so running migration 2's ALTER on this table would fail with a
// duplicate column; the Migration 2 test relies on that.
constexpr std::string_view kVersion2SupportRecords =
    "CREATE TABLE support_records (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "  user_id INTEGER NOT NULL, record_date TEXT NOT NULL, attendance_code TEXT NOT NULL, "
    "  attendance_label TEXT NOT NULL, start_time TEXT, end_time TEXT, work_content TEXT, "
    "  condition_code TEXT NOT NULL, condition_label TEXT NOT NULL, mood_code TEXT NOT NULL, "
    "  mood_label TEXT NOT NULL, person_words TEXT, achievements TEXT, difficulties TEXT, "
    "  staff_support TEXT, next_note TEXT, staff_id INTEGER NOT NULL, "
    "  staff_name_snapshot TEXT NOT NULL, duplicate_key TEXT, "
    "  is_archived INTEGER NOT NULL DEFAULT 0 CHECK (is_archived IN (0, 1)), "
    "  is_sample INTEGER NOT NULL DEFAULT 0 CHECK (is_sample IN (0, 1)), archived_at TEXT, "
    "  created_at TEXT NOT NULL DEFAULT (datetime('now')), "
    "  updated_at TEXT NOT NULL DEFAULT (datetime('now')), "
    "  FOREIGN KEY (user_id) REFERENCES users(id), "
    "  FOREIGN KEY (staff_id) REFERENCES staff_members(id));";

// Writes a database file in `folder` from the given batches.
void write_file(const fs::path& folder, std::initializer_list<std::string_view> batches) {
  // The connection is local to this function, so it is gone before a test initialises the file or
  // reads its bytes.
  Connection db = connect(folder / kDatabaseFileName);
  for (std::string_view batch : batches) exec(db, batch);
}

// Versions 1 and 2 are recorded in the file, so the run skips them and applies 3 to 5. The two
// cases differ only in the staff table: in the first, migration 3 adds sort_order; in the second,
// add_column_if_missing finds it and skips the ALTER, yet the UPDATE that fills in orders still
// runs.
TEST(Migrations, BringAVersion2FileForwardWithMigrations3To5) {
  struct Case {
    const char* name;
    std::string_view staff;
    // Expected order by staff id. The three STAFF codes take 1 to 3 from the CASE, and S-007 falls
    // to the ELSE branch: 7 + 10 = 17. S-008 gets 18 when its order was 0, but keeps 5 in the
    // second case because the UPDATE passes over it.
    std::map<std::int64_t, std::int64_t> sort_orders;
  };
  const Case cases[] = {
      {"display order added by migration 3", kVersion2Staff,
       {{1, 1}, {2, 2}, {3, 3}, {7, 17}, {8, 18}}},
      {"display order already present", kVersion2StaffWithOrder,
       {{1, 1}, {2, 2}, {3, 3}, {7, 17}, {8, 5}}},
  };
  for (const Case& c : cases) {
    // Both cases share one test body, so the trace puts the case name into a failure message.
    SCOPED_TRACE(c.name);
    // A new folder for each case: the batches use plain CREATE TABLE, which would fail on a file
    // that the previous case had filled.
    test::TempFolder temp;
    write_file(temp.path(), {kVersion2Migrations, kVersion2Users, kVersion2Common, c.staff, kVersion2SupportRecords});

    auto status = initialize_database_at(temp.path());
    ASSERT_TRUE(status.has_value()) << status.error().detail;
    EXPECT_EQ(status->staff_count, 5);
    // Migration 1, which also seeds, is skipped here, so all 15 options come from the seed that
    // closes apply_migrations_and_seed.
    EXPECT_EQ(status->choice_count, 15);

    Connection db = connect(temp.path() / kDatabaseFileName);
    const std::map<std::int64_t, std::string> expected = {{1, "initial_schema"},
                                                         {2, "sample_data_flags"},
                                                         {3, "management_details"},
                                                         {4, "security_settings"},
                                                         {5, "audit_logs"}};
    // Comparing the whole map also catches an extra version or a wrong name, not just a missing
    // row.
    EXPECT_EQ(applied_migrations(db), expected);
    EXPECT_EQ(staff_sort_orders(db), c.sort_orders);
    for (const char* column : {"start_date", "end_date"}) EXPECT_TRUE(has_column(db, "users", column));
    for (const char* column : {"sort_order", "memo", "archived_at"}) {
      EXPECT_TRUE(has_column(db, "staff_members", column)) << column;
    }
    // Migration 3 ran before the closing seed, so the missing counter starts at 4.
    EXPECT_EQ(setting(db, "app_settings", "next_staff_number"), "4");
    // The seed inserts this counter with ON CONFLICT DO NOTHING, so the file's own 8 survives
    // instead of being set back to 1.
    EXPECT_EQ(setting(db, "app_settings", "next_user_number"), "8");
    EXPECT_EQ(setting(db, "security_settings", "auto_lock_minutes"), "15");
    // The number of columns in kAuditLogsTable; adding one there means changing this figure too.
    EXPECT_EQ(columns_of(db, "audit_logs").size(), 17u);
    // In LIKE the underscore matches any single character, but the prefix still leaves out
    // SQLite's automatic indexes, whose names begin with sqlite_.
    auto indexes = db.prepare(
        "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'audit_logs' "
        "AND name LIKE 'idx_%'");
    ASSERT_TRUE(indexes && indexes->step_row());
    EXPECT_EQ(indexes->column_int64(0).value_or(0), 4);
  }
}

// The view already holds the name, so migration 4's CREATE TABLE IF NOT EXISTS passes over it and
// the INSERT is what fails. By then migration 3 has altered tables, added its counter and been
// recorded, all in the same transaction, and the checks below look for each of those traces.
TEST(Migrations, AFailureInMigration4UndoesMigration3OfTheSameRun) {
  test::TempFolder temp;
  // A view where migration 4 expects its table: its insert fails.
  write_file(temp.path(),
             {kVersion2Migrations, kVersion2Users, kVersion2Common, kVersion2Staff,
              kVersion2SupportRecords,
              "CREATE VIEW security_settings AS SELECT 'k' AS key, 'v' AS value, '' AS updated_at"});
  const fs::path file = temp.path() / kDatabaseFileName;
  const std::string before = file_bytes(file);

  auto status = initialize_database_at(temp.path());
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().kind, DatabaseError::Kind::Sqlite);
  // Ties the failure to the view, so that an error from some earlier step does not satisfy the
  // test.
  EXPECT_NE(status.error().detail.find("view"), std::string::npos) << status.error().detail;

  // Compares inside EXPECT_TRUE, so a mismatch does not print two whole database files.
  EXPECT_TRUE(file_bytes(file) == before) << "the file is exactly as before";
  Connection db = connect(file);
  EXPECT_EQ(applied_migrations(db).size(), 2u);
  // SQLite rolls back ALTER TABLE like other writes, so the columns migration 3 added must be
  // gone.
  EXPECT_FALSE(has_column(db, "users", "start_date"));
  EXPECT_FALSE(has_column(db, "staff_members", "sort_order"));
  // Migration 3 had inserted "4" before migration 4 failed.
  EXPECT_EQ(setting(db, "app_settings", "next_staff_number"), std::nullopt);
  // The -1 fallback keeps a failed count from passing as zero.
  auto choices = count_table_rows(db, "choice_options");
  EXPECT_EQ(choices.value_or(-1), 0) << "the seed of the failed run is gone as well";
}

// Each table is checked on its own: users gets the column while support_records is left alone. An
// unconditional ALTER would fail on support_records and with it the whole initialisation.
TEST(Migrations, Migration2AddsOnlyTheFlagThatIsMissing) {
  test::TempFolder temp;
  // A version-1 file whose support_records has is_sample already but users has not.
  write_file(temp.path(),
             {"CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, "
              "  applied_at TEXT NOT NULL DEFAULT (datetime('now')));"
              "INSERT INTO schema_migrations (version, name) VALUES (1, 'initial_schema');"
              "CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, "
              "  user_code TEXT NOT NULL UNIQUE, display_name TEXT NOT NULL, "
              "  status TEXT NOT NULL, is_archived INTEGER NOT NULL DEFAULT 0);"
              "INSERT INTO users (user_code, display_name, status) VALUES ('U-0001', 'A', 'active');",
              kVersion2Common, kVersion2Staff, kVersion2SupportRecords});

  auto status = initialize_database_at(temp.path());
  ASSERT_TRUE(status.has_value()) << status.error().detail;
  Connection db = connect(temp.path() / kDatabaseFileName);
  EXPECT_EQ(applied_migrations(db).size(), 5u);
  const auto user_columns = columns_of(db, "users");
  EXPECT_EQ(std::count(user_columns.begin(), user_columns.end(), "is_sample"), 1);
  const auto record_columns = columns_of(db, "support_records");
  EXPECT_EQ(std::count(record_columns.begin(), record_columns.end(), "is_sample"), 1);
  // The user row existed before the column did, so its value comes from the DEFAULT 0 of the ALTER
  // statement.
  auto flag = db.prepare("SELECT is_sample FROM users");
  ASSERT_TRUE(flag && flag->step_row());
  EXPECT_EQ(flag->column_int64(0).value_or(-1), 0);
}

TEST(AddColumnIfMissing, LooksOnlyAtTheThreeTablesByTheirExactNames) {
  test::TempFolder temp;
  ASSERT_TRUE(initialize_database_at(temp.path()).has_value());
  Connection db = connect(temp.path() / kDatabaseFileName);

  // `table` is the name the function checks; `statement` is run as given, and nothing in the
  // function compares the two.
  struct Case {
    std::string_view table;
    std::string_view statement;
  };
  // The statements are valid by themselves, so if a name got past the list, the column `extra`
  // would appear. The names differ from a listed one in case or by a trailing space, or are not
  // listed at all, like audit_logs.
  const Case ignored[] = {
      {"Users", "ALTER TABLE users ADD COLUMN extra TEXT"},
      {"STAFF_MEMBERS", "ALTER TABLE staff_members ADD COLUMN extra TEXT"},
      {"users ", "ALTER TABLE users ADD COLUMN extra TEXT"},
      {"audit_logs", "ALTER TABLE audit_logs ADD COLUMN extra TEXT"},
      {"users); DROP TABLE users; --", "ALTER TABLE users ADD COLUMN extra TEXT"},
      {"", "ALTER TABLE users ADD COLUMN extra TEXT"},
  };
  for (const Case& c : ignored) {
    // An ignored table reports success just like a finished one, so only the column check after
    // the loop shows that nothing ran.
    auto done = add_column_if_missing(db, c.table, "extra", c.statement);
    EXPECT_TRUE(done.has_value()) << c.table;
  }
  for (const char* table : {"users", "staff_members", "audit_logs"}) {
    EXPECT_FALSE(has_column(db, table, "extra")) << table;
  }

  // A column that exists: the statement (which would fail) is not run.
  EXPECT_TRUE(add_column_if_missing(db, "support_records", "is_sample",
                                    "ALTER TABLE support_records ADD COLUMN is_sample INTEGER")
                  .has_value());
  // The name must match byte for byte: another case is a missing column.
  auto added = add_column_if_missing(db, "staff_members", "MEMO",
                                     "ALTER TABLE staff_members ADD COLUMN memo2 TEXT");
  ASSERT_TRUE(added.has_value()) << added.error().detail;
  // memo2 serves as a marker that the statement ran. Adding MEMO itself would fail, since SQLite
  // treats column names as equal regardless of case.
  EXPECT_TRUE(has_column(db, "staff_members", "memo2"));
  // A failing statement is returned.
  auto failed = add_column_if_missing(db, "users", "other", "ALTER TABLE users ADD COLUMN id TEXT");
  // users has no column `other`, so the statement runs, and it fails because `id` already exists.
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, DatabaseError::Kind::Sqlite);
}

TEST(ApplyMigrationsAndSeed, AppliesOnlyTheMissingMigrationsAndRecordsEach) {
  test::TempFolder temp;
  Connection db = connect(temp.path() / "x.sqlite3");
  // A file on which migrations 1 and 2 ran: only 3 to 5 are applied and recorded.
  ASSERT_TRUE(create_migrations_table(db).has_value());
  // Relies on migrations() being in ascending order. Migration 1 creates the tables in their
  // present form, so migration 3 later finds its columns there, and its counter insert changes
  // nothing because the seed has already put in "1".
  for (const Migration& migration : migrations().first(2)) {
    ASSERT_TRUE(migration.apply(db).has_value());
    ASSERT_TRUE(record_migration(db, migration).has_value());
  }
  // Both counters and all options are in place, so the answer is false only because 2 migrations
  // are recorded instead of 5. The fallback true makes an error fail the assertion as well.
  ASSERT_FALSE(is_up_to_date(db).value_or(true));
  // A temp table belongs to this connection and stays out of the database file. It keeps the
  // applied_at values for the join below.
  exec(db, "CREATE TEMP TABLE before_run AS SELECT version, applied_at FROM schema_migrations");

  auto done = apply_migrations_and_seed(db);
  ASSERT_TRUE(done.has_value()) << done.error().detail;
  EXPECT_TRUE(is_up_to_date(db).value_or(false));
  for (int version = 1; version <= kSchemaVersion; ++version) {
    EXPECT_TRUE(is_migration_applied(db, version).value_or(false)) << version;
  }
  // A row counts only if version and applied_at both match the copy; versions 3 to 5 have no
  // partner there, which leaves 2.
  auto kept = db.prepare(
      "SELECT COUNT(*) FROM schema_migrations JOIN temp.before_run USING (version, applied_at)");
  ASSERT_TRUE(kept.has_value());
  ASSERT_TRUE(kept->step_row().has_value());
  EXPECT_EQ(kept->column_int64(0).value_or(-1), 2);  // the rows of 1 and 2 are the ones already there

  // On an up-to-date file a second run adds no row.
  ASSERT_TRUE(apply_migrations_and_seed(db).has_value());
  auto rows = db.prepare("SELECT COUNT(*) FROM schema_migrations");
  ASSERT_TRUE(rows.has_value());
  ASSERT_TRUE(rows->step_row().has_value());
  EXPECT_EQ(rows->column_int64(0).value_or(-1), kSchemaVersion);
}

// Without the table the answer is an error, not false, which is why apply_migrations_and_seed
// creates the table before it asks.
TEST(IsMigrationApplied, AnswersFromTheBookkeepingTable) {
  test::TempFolder temp;
  Connection db = connect(temp.path() / "x.sqlite3");
  auto missing_table = is_migration_applied(db, 1);
  ASSERT_FALSE(missing_table.has_value());
  EXPECT_EQ(missing_table.error().kind, DatabaseError::Kind::Sqlite);

  ASSERT_TRUE(create_migrations_table(db).has_value());
  // Index 2 is version 3. Recording does not run the migration's step, so the bookkeeping can be
  // tested without the other tables.
  ASSERT_TRUE(record_migration(db, migrations()[2]).has_value());
  EXPECT_EQ(is_migration_applied(db, 3).value_or(false), true);
  // The lookup is for the exact version, not the highest one: 2 stays unapplied although 3 is
  // recorded. Each fallback is the opposite of the expected answer, so an error cannot pass.
  EXPECT_EQ(is_migration_applied(db, 2).value_or(true), false);
  EXPECT_EQ(is_migration_applied(db, 6).value_or(true), false);
}

TEST(SeedReferenceData, WritesOnlyTheRowsThatDiffer) {
  test::TempFolder temp;
  ASSERT_TRUE(initialize_database_at(temp.path()).has_value());
  Connection db = connect(temp.path() / kDatabaseFileName);

  // The counter covers rows changed through this connection since it was opened, so the seed has
  // to run on the same one. An update to identical values would count too; an unchanged total
  // therefore shows that the guard in kSeedChoiceUpsert held the write back.
  const auto total_before = sqlite3_total_changes64(db.handle());
  ASSERT_TRUE(seed_reference_data(db).has_value());
  EXPECT_EQ(sqlite3_total_changes64(db.handle()), total_before) << "nothing differed";

  // One edit changes the flag, the other only adds a trailing space to the label, which the exact
  // text comparison must still notice.
  exec(db, "UPDATE choice_options SET is_active = 0 WHERE code = 'remote';"
           "UPDATE choice_options SET label = '欠席 ' WHERE code = 'absent'");
  // Read after the edits, so their own two changes are not part of the difference.
  const auto total_edited = sqlite3_total_changes64(db.handle());
  ASSERT_TRUE(seed_reference_data(db).has_value());
  // One update for each edited option; the other 13 and the two existing counters add nothing.
  EXPECT_EQ(sqlite3_total_changes64(db.handle()), total_edited + 2);
  auto labels = db.prepare(
      "SELECT COUNT(*) FROM choice_options WHERE (code = 'remote' AND is_active = 1 "
      "AND label = '在宅') OR (code = 'absent' AND label = '欠席')");
  ASSERT_TRUE(labels && labels->step_row());
  EXPECT_EQ(labels->column_int64(0).value_or(0), 2);
}

}  // namespace
}  // namespace tv
