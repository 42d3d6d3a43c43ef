// Tests of the database file's initialisation and connections, and of the SQLite
// wrapper's rules that the initialisation relies on (type-checked reads, the rollback
// of a failed transaction).
#include "store/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <tuple>

#include "store/schema.h"
#include "store/store_test.h"
#include "store/test_folder.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

using test::connect;
using test::exec;
using test::file_bytes;

fs::path file_in(const fs::path& folder) { return folder / kDatabaseFileName; }

// SQLite's file change counter: the big-endian integer at byte offset 24 of the file,
// raised by every transaction that writes.
std::uint32_t change_counter(const fs::path& file) {
  const std::string bytes = file_bytes(file);
  // A file too short to hold bytes 24 to 27 counts as 0, so a test that relies on the counter must
  // first see that it is above 0.
  if (bytes.size() < 28) return 0;
  std::uint32_t value = 0;
  // Most significant byte first: 00 00 01 02 gives 258. Without the cast, a byte from 0x80 up
  // would be negative where char is signed, and its sign bits would overwrite the higher bytes.
  for (int i = 24; i < 28; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

// Gives the first column of the first row. The two placeholders make a missing row or a value of
// another storage class show up as a readable mismatch in the calling test instead of ending it.
std::string text_of(Connection& db, std::string_view sql) {
  auto statement = db.prepare(sql);
  if (!statement || !statement->step_row()) return "<no row>";
  auto value = statement->column_text(0);
  return value ? *value : "<not text>";
}

// As text_of, but for integers. The counts and settings compared through it are never negative, so
// -1 cannot pass for a real answer.
std::int64_t int_of(Connection& db, std::string_view sql) {
  auto statement = db.prepare(sql);
  if (!statement || !statement->step_row()) return -1;
  auto value = statement->column_int64(0);
  return value ? *value : -1;
}

using ChoiceRow = std::tuple<std::string, std::string, std::string, std::int64_t, std::int64_t>;

// Reads in id order, which lets the tests see whether a row kept its id. A failing step ends the
// loop just as the last row does; the list is then too short and the caller's comparison reports
// it.
std::vector<ChoiceRow> choice_rows(Connection& db) {
  std::vector<ChoiceRow> rows;
  auto statement = db.prepare(
      "SELECT category, code, label, sort_order, is_active FROM choice_options ORDER BY id");
  if (!statement) return rows;
  while (statement->step().value_or(false)) {
    rows.emplace_back(*statement->column_text(0), *statement->column_text(1),
                      *statement->column_text(2), *statement->column_int64(3),
                      *statement->column_int64(4));
  }
  return rows;
}

// The 15 seeded options in the order of their ids, with sort_order starting again at 1 in each
// category. Both the order and the values are compared, so a change to the seed rows has to be
// made here too.
const std::vector<ChoiceRow> kSeededChoices = {
    {"attendance", "present", "出席", 1, 1},      {"attendance", "absent", "欠席", 2, 1},
    {"attendance", "late", "遅刻", 3, 1},         {"attendance", "leave_early", "早退", 4, 1},
    {"attendance", "remote", "在宅", 5, 1},       {"condition", "good", "良好", 1, 1},
    {"condition", "normal", "普通", 2, 1},        {"condition", "slightly_unwell", "やや不調", 3, 1},
    {"condition", "unwell", "不調", 4, 1},        {"mood", "stable", "安定", 1, 1},
    {"mood", "normal", "普通", 2, 1},             {"mood", "anxious", "不安", 3, 1},
    {"mood", "depressed", "落ち込み", 4, 1},      {"mood", "excited", "興奮", 5, 1},
    {"mood", "other", "その他", 6, 1},
};

// In byte order, as the status lists them. The test with hand-made tables splits this list after
// its third entry, so a new table that sorts before "notes" moves that split.
const std::vector<std::string> kTables = {
    "app_settings",      "audit_logs",    "choice_options",  "sample_data_runs", "schema_migrations",
    "security_settings", "staff_members", "support_records", "users",
};

// ---- initialisation ----

TEST(InitializeDatabase, CreatesFolderFileSchemaAndSeedRowsOnAFreshMachine) {
  test::TempFolder temp;
  // Neither of the two levels exists yet, so the initialisation has to create the parent folder as
  // well.
  const fs::path folder = temp / "roaming" / "com.torvanelis.quamo";

  auto status = initialize_database_at(folder);
  ASSERT_TRUE(status.has_value()) << status.error().detail;

  EXPECT_TRUE(fs::is_regular_file(file_in(folder)));
  EXPECT_TRUE(status->initialized);
  EXPECT_EQ(status->database_file_name, "torva_nelis_quamo.sqlite3");
  EXPECT_EQ(status->database_folder_label, "アプリ専用データフォルダ");
  EXPECT_EQ(status->database_folder_path, folder.string());
  EXPECT_EQ(status->tables, kTables);
  EXPECT_EQ(status->staff_count, 0);
  EXPECT_EQ(status->choice_count, 15);

  Connection db = connect(file_in(folder));
  // The recorded migrations are read back from the file through a separate connection, so the test
  // sees what was committed and not what the initialisation reported.
  std::vector<std::pair<std::int64_t, std::string>> applied;
  auto migrations = db.prepare("SELECT version, name FROM schema_migrations ORDER BY version");
  ASSERT_TRUE(migrations.has_value());
  while (migrations->step().value_or(false)) {
    applied.emplace_back(*migrations->column_int64(0), *migrations->column_text(1));
  }
  const std::vector<std::pair<std::int64_t, std::string>> expected = {
      {1, "initial_schema"},
      {2, "sample_data_flags"},
      {3, "management_details"},
      {4, "security_settings"},
      {5, "audit_logs"}};
  EXPECT_EQ(applied, expected);

  EXPECT_EQ(choice_rows(db), kSeededChoices);
  // The counters are stored as text: an integer 1 in this column would come back as "<not text>".
  EXPECT_EQ(text_of(db, "SELECT value FROM app_settings WHERE key = 'next_user_number'"), "1");
  EXPECT_EQ(text_of(db, "SELECT value FROM app_settings WHERE key = 'next_staff_number'"), "1");
  EXPECT_EQ(int_of(db, "SELECT COUNT(*) FROM app_settings"), 2);
  EXPECT_EQ(text_of(db, "SELECT value FROM security_settings WHERE key = 'auto_lock_minutes'"),
            "15");
  // The name pattern leaves out the indexes SQLite makes by itself for UNIQUE and PRIMARY KEY,
  // whose names start with sqlite_autoindex_.
  EXPECT_EQ(int_of(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' "
                       "AND name LIKE 'idx_audit_logs_%'"),
            4);
}

TEST(InitializeDatabase, WritesNothingToAnUpToDateFile) {
  test::TempFolder temp;
  ASSERT_TRUE(initialize_database_at(temp.path()).has_value());
  const fs::path file = file_in(temp.path());
  const std::uint32_t counter = change_counter(file);
  const std::string bytes = file_bytes(file);
  const auto modified = fs::last_write_time(file);
  // A counter of 0 would mean that the header was not read, and the comparison at the end would
  // then prove nothing.
  ASSERT_GT(counter, 0u);

  for (int run = 0; run < 2; ++run) {
    auto status = initialize_database_at(temp.path());
    ASSERT_TRUE(status.has_value()) << status.error().detail;
    EXPECT_EQ(status->tables, kTables);
    EXPECT_EQ(status->choice_count, 15);
  }
  // open_database takes the same initialisation and then also reads the status tables; that extra
  // step must leave the file alone too. Its connection is a temporary and is closed again at the
  // end of the statement.
  auto data_folder = test::data_folder_at(temp.path());
  ASSERT_TRUE(open_database(data_folder).has_value());

  // The counter tells of a committed write transaction, the bytes of any change at all, and the
  // modification time even of a rewrite with identical content.
  EXPECT_EQ(change_counter(file), counter);
  EXPECT_TRUE(file_bytes(file) == bytes);
  EXPECT_EQ(fs::last_write_time(file), modified);
  EXPECT_FALSE(fs::exists(temp / "torva_nelis_quamo.sqlite3-journal"));
}

TEST(InitializeDatabase, PutsHandEditedSeedRowsBackAndLeavesEverythingElse) {
  test::TempFolder temp;
  ASSERT_TRUE(initialize_database_at(temp.path()).has_value());
  {
    Connection db = connect(file_in(temp.path()));
    // Three kinds of edit: seeded columns that must be put back, an option outside the seed that
    // must survive, and settings whose present value belongs to the user. The block closes this
    // connection before the next initialisation opens its own.
    exec(db,
         "UPDATE choice_options SET label = '遅れ' WHERE category = 'attendance' AND code = 'late';"
         "UPDATE choice_options SET sort_order = 99 WHERE category = 'mood' AND code = 'other';"
         "UPDATE choice_options SET is_active = 0 WHERE category = 'condition' AND code = 'good';"
         "INSERT INTO choice_options (category, code, label, sort_order, is_active) "
         "  VALUES ('attendance', 'custom', '独自', 9, 0);"
         "UPDATE app_settings SET value = '37' WHERE key = 'next_user_number';"
         "UPDATE app_settings SET value = '12' WHERE key = 'next_staff_number';"
         "UPDATE security_settings SET value = '0' WHERE key = 'auto_lock_minutes';");
  }
  const fs::path file = file_in(temp.path());
  const std::uint32_t edited = change_counter(file);

  ASSERT_TRUE(initialize_database_at(temp.path()).has_value());
  EXPECT_GT(change_counter(file), edited) << "the restored rows are a write";
  // This second run only fetches the status: 15 seeded options and the custom one make 16.
  auto status = initialize_database_at(temp.path());
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->choice_count, 16);

  Connection db = connect(file);
  // The custom option holds the highest id. A seeded row that was deleted and inserted again would
  // get a higher one and sort after it, so this comparison passes only if the rows were updated in
  // place.
  std::vector<ChoiceRow> expected = kSeededChoices;
  expected.emplace_back("attendance", "custom", "独自", 9, 0);
  EXPECT_EQ(choice_rows(db), expected) << "same ids, seeded values back, other option untouched";
  // For the counters and the lock time only a missing row is seeded. Resetting next_user_number
  // from 37 to 1 would hand out numbers that were already used.
  EXPECT_EQ(text_of(db, "SELECT value FROM app_settings WHERE key = 'next_user_number'"), "37");
  EXPECT_EQ(text_of(db, "SELECT value FROM app_settings WHERE key = 'next_staff_number'"), "12");
  EXPECT_EQ(text_of(db, "SELECT value FROM security_settings WHERE key = 'auto_lock_minutes'"),
            "0");
}

// Each edit alone makes the file not up to date, so that the next initialisation writes
// the seeded values back (the check must miss none of them).
TEST(InitializeDatabase, NoticesEachHandEditOfTheSeedAlone) {
  // The blob case keeps the label's bytes and changes only the storage class. SQLite never finds a
  // BLOB equal to a TEXT, so a check that compares the values in SQL notices it.
  const struct {
    const char* name;
    const char* sql;
  } edits[] = {
      {"a label", "UPDATE choice_options SET label = '遅れ' WHERE category = 'attendance' AND code = 'late'"},
      {"a sort order", "UPDATE choice_options SET sort_order = 99 WHERE category = 'mood' AND code = 'other'"},
      {"an option set inactive", "UPDATE choice_options SET is_active = 0 WHERE category = 'condition' AND code = 'good'"},
      {"a label stored as a blob",
       "UPDATE choice_options SET label = CAST(label AS BLOB) WHERE category = 'mood' AND code = 'stable'"},
      {"an option deleted", "DELETE FROM choice_options WHERE category = 'attendance' AND code = 'absent'"},
      {"a counter deleted", "DELETE FROM app_settings WHERE key = 'next_staff_number'"},
  };
  for (const auto& edit : edits) {
    SCOPED_TRACE(edit.name);
    test::TempFolder temp;
    ASSERT_TRUE(initialize_database_at(temp.path()).has_value());
    const fs::path file = file_in(temp.path());
    {
      Connection db = connect(file);
      exec(db, edit.sql);
      // A check that fails counts as not up to date, just as bring_up_to_date treats it.
      EXPECT_FALSE(is_up_to_date(db).value_or(false));
    }
    const std::uint32_t edited = change_counter(file);
    auto data_folder = test::data_folder_at(temp.path());
    ASSERT_TRUE(open_database(data_folder).has_value());
    // The connection from open_database is already closed here, so the counter read from the file
    // includes its commit.
    EXPECT_GT(change_counter(file), edited);
    Connection db = connect(file);
    // The repaired file must pass the same check that refused it; otherwise every later command
    // would take the write lock again.
    EXPECT_TRUE(is_up_to_date(db).value_or(false));
    // The count is back at 15 in each case: a deleted option was added again and an edited one was
    // not added a second time.
    EXPECT_EQ(choice_rows(db).size(), kSeededChoices.size());
  }
}

TEST(InitializeDatabase, ListsHandMadeTablesButNotThoseNamedLikeSqlitesOwn) {
  test::TempFolder temp;
  ASSERT_TRUE(initialize_database_at(temp.path()).has_value());
  {
    Connection db = connect(file_in(temp.path()));
    // In LIKE the underscore stands for any one character and ASCII case is ignored, so 'sqlite_%'
    // also matches sqliteX and SQLiteY, and both stay out of the list. The view is left out
    // because its type is not 'table'.
    exec(db, "CREATE TABLE notes (x); CREATE TABLE sqliteX (x); CREATE TABLE SQLiteY (x);"
             "CREATE TABLE Zebra (x); CREATE VIEW a_view AS SELECT 1;");
  }
  auto status = initialize_database_at(temp.path());
  ASSERT_TRUE(status.has_value());
  // The expected list is merged by hand: Zebra, then app_settings, audit_logs and choice_options,
  // then notes, then the rest from sample_data_runs on.
  std::vector<std::string> expected = {"Zebra"};  // upper case sorts first in byte order
  expected.insert(expected.end(), kTables.begin(), kTables.begin() + 3);
  expected.push_back("notes");
  expected.insert(expected.end(), kTables.begin() + 3, kTables.end());
  EXPECT_EQ(status->tables, expected);
}

TEST(InitializeDatabase, ReportsTheFolderPathWithInvalidUtf8Replaced) {
  test::TempFolder temp;
  // Bytes 0xFF (never valid) and 0xE3 0x81 (a cut-off three-byte sequence).
  const fs::path folder = temp / "data\xFF\xE3\x81x";
  auto status = initialize_database_at(folder);
  ASSERT_TRUE(status.has_value()) << status.error().detail;
  // One U+FFFD stands for 0xFF and one for the cut-off sequence as a whole, not one for each of
  // its two bytes. The x that follows is kept.
  EXPECT_EQ(status->database_folder_path,
            (temp.path() / "data").string() + "\xEF\xBF\xBD\xEF\xBF\xBDx");
}

TEST(InitializeDatabase, FailsWithIoWhenTheFolderCannotBeCreated) {
  test::TempFolder temp;
  // A regular file where a parent folder should be makes the creation fail whatever rights the
  // test runs with.
  std::ofstream(temp / "plain-file") << "not a folder";
  const fs::path folder = temp / "plain-file" / "data";

  auto status = initialize_database_at(folder);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().kind, DatabaseError::Kind::Io);

  // The Io kind shows that open_database also tried to make the folder, which it does only for a
  // source that is not pinned. Without that attempt the failed open would come back as Sqlite.
  auto data_folder = test::data_folder_at(folder);
  auto db = open_database(data_folder);
  ASSERT_FALSE(db.has_value());
  EXPECT_EQ(db.error().kind, DatabaseError::Kind::Io);
}

TEST(InitializeDatabase, FailsWithPathWhenTheDataFolderCannotBeResolved) {
  auto data_folder = test::unresolvable_data_folder("no roaming folder");

  auto status = initialize_database(data_folder);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().kind, DatabaseError::Kind::Path);
  // The detail is the source's own message, passed on unchanged.
  EXPECT_EQ(status.error().detail, "no roaming folder");

  auto db = open_database(data_folder);
  ASSERT_FALSE(db.has_value());
  EXPECT_EQ(db.error().kind, DatabaseError::Kind::Path);
}

TEST(InitializeDatabase, FailsWithSqliteOnAFileThatIsNoDatabase) {
  test::TempFolder temp;
  // The file must have content: SQLite takes an empty file for a new database and would simply
  // fill it. In this one the first bytes are not SQLite's header, so it is refused, and the last
  // check shows that it was not overwritten.
  const std::string junk(4096, 'x');
  std::ofstream(file_in(temp.path()), std::ios::binary) << junk;

  auto status = initialize_database_at(temp.path());
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().kind, DatabaseError::Kind::Sqlite);
  EXPECT_TRUE(file_bytes(file_in(temp.path())) == junk);
}

// Waits out the busy timeout of 5 s once.
TEST(InitializeDatabase, FailsWithSqliteAndChangesNothingWhileAnotherWriterHoldsTheLock) {
  test::TempFolder temp;
  auto data_folder = test::data_folder_at(temp.path());
  ASSERT_TRUE(initialize_database(data_folder).has_value());
  const fs::path file = file_in(temp.path());
  {
    Connection db = connect(file);
    // The edit is what sends the next opening to the write transaction. On an up-to-date file it
    // would return after the check and never ask for the lock.
    exec(db, "UPDATE choice_options SET label = '遅れ' WHERE code = 'late'");
  }
  const std::uint32_t counter = change_counter(file);

  Connection writer = connect(file);
  // BEGIN IMMEDIATE takes the write lock but still lets others read. The up-to-date check
  // therefore runs, and it is the beginning of the initialisation's own transaction that waits for
  // the 5 s and then fails.
  exec(writer, "BEGIN IMMEDIATE; INSERT INTO sample_data_runs (sample_set_code) VALUES ('x')");
  auto db = open_database(data_folder);
  // The lock is released before the assertions, and the rollback takes back the inserted row, so
  // the writer leaves no change of its own in the file.
  exec(writer, "ROLLBACK");

  ASSERT_FALSE(db.has_value());
  EXPECT_EQ(db.error().kind, DatabaseError::Kind::Sqlite);
  EXPECT_NE(db.error().detail.find("locked"), std::string::npos) << db.error().detail;
  EXPECT_EQ(change_counter(file), counter);
  // The edited label is still there: the failed initialisation put none of the seeded values back.
  EXPECT_EQ(text_of(writer, "SELECT label FROM choice_options WHERE code = 'late'"), "遅れ");
}

TEST(InitializeDatabase, AnUpToDateFileOpensBesideAReaderAndAWriter) {
  test::TempFolder temp;
  auto data_folder = test::data_folder_at(temp.path());
  ASSERT_TRUE(initialize_database(data_folder).has_value());
  const fs::path file = file_in(temp.path());

  // A read in progress (a long export, say) and an open write transaction (a save)
  // must not hold up the next command's initialisation.
  Connection reader = connect(file);
  auto rows = reader.prepare("SELECT id FROM choice_options");
  ASSERT_TRUE(rows.has_value());
  // One step out of 15 rows leaves the statement in the middle of its read, so it keeps its shared
  // lock. A statement that had run to its end would have given the lock up.
  ASSERT_TRUE(rows->step().value_or(false));
  Connection writer = connect(file);
  exec(writer, "BEGIN IMMEDIATE; INSERT INTO sample_data_runs (sample_set_code) VALUES ('x')");

  // This succeeds only because is_up_to_date answers before Transaction::begin is reached; an
  // immediate transaction would wait for the writer here and fail after the busy timeout.
  auto db = open_database(data_folder);
  EXPECT_TRUE(db.has_value()) << db.error().detail;
  exec(writer, "ROLLBACK");
}

// ---- connections and helpers ----

TEST(OpenDatabase, HandsOutAConnectionWithTheStoreSettingsAndNoTransaction) {
  test::TempFolder temp;
  auto data_folder = test::data_folder_at(temp / "fresh");
  auto db = open_database(data_folder);
  ASSERT_TRUE(db.has_value()) << db.error().detail;

  // Autocommit is on exactly when no transaction is open, so the caller may begin its own.
  EXPECT_TRUE(db->autocommit());
  // SQLite keeps this setting and the busy timeout per connection and not in the file, so each
  // opened connection has to set them again.
  EXPECT_EQ(int_of(*db, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(int_of(*db, "PRAGMA busy_timeout"), 5000);
  EXPECT_EQ(text_of(*db, "PRAGMA journal_mode"), "delete") << "SQLite's default is kept";
  EXPECT_EQ(count_table_rows(*db, "choice_options").value_or(-1), 15);
  // Foreign keys are enforced on the working connection.
  auto orphan = db->exec(
      "INSERT INTO audit_logs (event_type, entity_type, action, actor_staff_id, "
      "actor_staff_name_snapshot, summary, app_version) VALUES ('e', 't', 'a', 42, 'n', 's', 'v')");
  // A fresh store has no staff members, so the actor id 42 refers to nothing and the insert must
  // fail.
  ASSERT_FALSE(orphan.has_value());
  EXPECT_EQ(orphan.error().kind, DatabaseError::Kind::Sqlite);
}

// Any file may have come from outside (a restore makes a backup the live file), so the
// store's connections distrust the schema as the backup code's do.
TEST(OpenDatabase, TheConnectionIsDefensiveAndDistrustsTheSchema) {
  test::TempFolder temp;
  auto db = open_database(test::data_folder_at(temp / "fresh"));
  ASSERT_TRUE(db.has_value()) << db.error().detail;
  const auto setting = [&](int option) {
    int value = -1;
    // A value of -1 only queries the option: the setting stays as it is and the current state is
    // written to value.
    EXPECT_EQ(sqlite3_db_config(db->handle(), option, -1, &value), SQLITE_OK);
    return value;
  };
  EXPECT_EQ(setting(SQLITE_DBCONFIG_DEFENSIVE), 1);
  EXPECT_EQ(setting(SQLITE_DBCONFIG_TRUSTED_SCHEMA), 0);
  // On a defensive connection SQLite ignores the request for a writable schema, so the UPDATE of
  // sqlite_master that follows is what fails.
  EXPECT_FALSE(db->exec("PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = sql").has_value());
  // The schema's own defaults, built-in functions all, still work untrusted.
  EXPECT_TRUE(db->exec("INSERT INTO app_settings (key, value) VALUES ('probe', 'x')").has_value());
}

// A file whose migrations are all recorded but which lost a table that the status counts:
// the opening fails as the status does, so no command works on what is left.
TEST(OpenDatabase, FailsLikeTheStatusOnAFileThatLostACountedTable) {
  for (const char* table : {"staff_members", "choice_options"}) {
    test::TempFolder temp;
    auto data_folder = test::data_folder_at(temp / "data");
    {
      auto db = open_database(data_folder);
      ASSERT_TRUE(db.has_value()) << db.error().detail;
      // With foreign keys on, DROP TABLE first deletes the rows and checks the references to them;
      // switched off, the table simply goes. The setting ends with this connection at the close of
      // the block, while the recorded migrations stay in the file.
      exec(*db, std::string("PRAGMA foreign_keys = OFF; DROP TABLE ") + table);
    }
    auto status = initialize_database(data_folder);
    ASSERT_FALSE(status.has_value()) << table;
    auto db = open_database(data_folder);
    ASSERT_FALSE(db.has_value()) << table;
    EXPECT_EQ(db.error().kind, DatabaseError::Kind::Sqlite) << table;
    // SQLite's message names the table it misses, which ties the failure to the dropped table and
    // not to some other cause.
    EXPECT_NE(db.error().detail.find(table), std::string::npos) << db.error().detail;
  }
}

TEST(CountTableRows, FailsWithSqliteForAMissingTable) {
  test::TempFolder temp;
  Connection db = connect(temp / "x.sqlite3");
  auto count = count_table_rows(db, "no_such_table");
  ASSERT_FALSE(count.has_value());
  EXPECT_EQ(count.error().kind, DatabaseError::Kind::Sqlite);
  EXPECT_NE(count.error().detail.find("no such table"), std::string::npos);
}

TEST(GetLocalTimeText, GivesNineteenCharactersOfDateAndTime) {
  test::TempFolder temp;
  Connection db = connect(temp / "x.sqlite3");
  auto text = get_local_time_text(db);
  ASSERT_TRUE(text.has_value());
  ASSERT_EQ(text->size(), 19u) << *text;
  // The time differs from run to run, so only the shape is checked, as in 2026-07-15 09:30:12:
  // dashes at 4 and 7, the space at 10, colons at 13 and 16, digits elsewhere.
  for (std::size_t i = 0; i < text->size(); ++i) {
    const char c = (*text)[i];
    if (i == 4 || i == 7) {
      EXPECT_EQ(c, '-') << *text;
    } else if (i == 10) {
      EXPECT_EQ(c, ' ') << *text;
    } else if (i == 13 || i == 16) {
      EXPECT_EQ(c, ':') << *text;
    } else {
      EXPECT_TRUE(c >= '0' && c <= '9') << *text;
    }
  }
}

// ---- the SQLite wrapper ----

TEST(SqliteTransaction, RollsBackWhenCommitFails) {
  test::TempFolder temp;
  Connection db = connect(temp / "x.sqlite3");
  exec(db,
       "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
       "CREATE TABLE child (parent_id INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)");
  {
    auto transaction = Transaction::begin(db, Transaction::Mode::Immediate);
    ASSERT_TRUE(transaction.has_value());
    exec(db, "INSERT INTO child VALUES (1)");  // checked only at COMMIT
    // When a deferred foreign key is violated, SQLite refuses the COMMIT and keeps the transaction
    // open, so commit() itself has to roll back.
    auto committed = transaction->commit();
    ASSERT_FALSE(committed.has_value());
    EXPECT_EQ(committed.error().kind, DatabaseError::Kind::Sqlite);
    EXPECT_NE(committed.error().detail.find("FOREIGN KEY"), std::string::npos)
        << committed.error().detail;
    // Checked while the guard is still alive, so the rollback must have come from commit() and not
    // from the guard's destructor.
    EXPECT_TRUE(db.autocommit()) << "the failed COMMIT left the transaction open";
  }
  EXPECT_EQ(int_of(db, "SELECT COUNT(*) FROM child"), 0);
}

TEST(SqliteTransaction, RollsBackWhenLeftWithoutCommit) {
  test::TempFolder temp;
  Connection db = connect(temp / "x.sqlite3");
  exec(db, "CREATE TABLE t (x)");
  {
    auto transaction = Transaction::begin(db, Transaction::Mode::Deferred);
    ASSERT_TRUE(transaction.has_value());
    exec(db, "INSERT INTO t VALUES (1)");
    EXPECT_FALSE(db.autocommit());
  }
  EXPECT_TRUE(db.autocommit());
  EXPECT_EQ(int_of(db, "SELECT COUNT(*) FROM t"), 0);

  // Beginning again on the same connection works only if the first transaction is really over, as
  // SQLite does not nest them.
  auto transaction = Transaction::begin(db, Transaction::Mode::Immediate);
  ASSERT_TRUE(transaction.has_value());
  exec(db, "INSERT INTO t VALUES (2)");
  ASSERT_TRUE(transaction->commit().has_value());
  // One row, not two: the 1 went with the rollback and the 2 was kept by the commit.
  EXPECT_EQ(int_of(db, "SELECT COUNT(*) FROM t"), 1);
}

TEST(SqliteStatement, ReadersCheckTheStorageClass) {
  test::TempFolder temp;
  Connection db = connect(temp / "x.sqlite3");
  auto row = db.prepare("SELECT 7, 'seven', NULL, 7.5");
  ASSERT_TRUE(row.has_value());
  ASSERT_TRUE(row->step_row().has_value());

  EXPECT_EQ(row->column_int64(0).value_or(-1), 7);
  EXPECT_EQ(row->column_text(1).value_or(""), "seven");
  // The fallback "x" tells a failed read from a NULL: an error would give "x", while a NULL read
  // properly gives an empty optional.
  EXPECT_EQ(row->column_optional_text(2).value_or("x"), std::nullopt);
  EXPECT_EQ(row->column_optional_int64(0).value_or(std::nullopt), 7);
  EXPECT_TRUE(row->column_is_null(2));

  struct Mismatch {
    const char* what;
    bool failed;
  };
  // Each read is made here and only its failure is kept, so the loop below can name the case that
  // went wrong. The row has the columns 0 to 3, which puts column 4 past the end.
  const Mismatch mismatches[] = {
      {"integer read as text", !row->column_text(0).has_value()},
      {"text read as integer", !row->column_int64(1).has_value()},
      {"NULL read as integer", !row->column_int64(2).has_value()},
      {"NULL read as text", !row->column_text(2).has_value()},
      {"real read as integer", !row->column_int64(3).has_value()},
      {"real read as optional text", !row->column_optional_text(3).has_value()},
      {"column past the end", !row->column_int64(4).has_value()},
  };
  for (const Mismatch& m : mismatches) EXPECT_TRUE(m.failed) << m.what;
}

TEST(SqliteStatement, BindsByPositionAndRunsAgainAfterReset) {
  test::TempFolder temp;
  Connection db = connect(temp / "x.sqlite3");
  exec(db, "CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, s TEXT)");
  auto insert = db.prepare("INSERT INTO t (n, s) VALUES (?1, ?2)");
  ASSERT_TRUE(insert.has_value());
  ASSERT_TRUE(insert->bind_int64(1, -5).has_value());
  // The length is given because a plain literal would end at its NUL. The read further down must
  // return all three bytes, so neither the binding nor the reading may treat the text as a C
  // string.
  ASSERT_TRUE(insert->bind_text(2, std::string_view("a\0b", 3)).has_value());
  ASSERT_TRUE(insert->run().has_value());
  EXPECT_EQ(db.changes(), 1);
  EXPECT_EQ(db.last_insert_rowid(), 1);
  // SQLite refuses new values on a statement that was stepped and not reset. A reset keeps the old
  // bindings, so both parameters are bound anew; otherwise the second row would repeat the first
  // one's values.
  insert->reset();
  ASSERT_TRUE(insert->bind_null(1).has_value());
  ASSERT_TRUE(insert->bind_optional_text(2, std::nullopt).has_value());
  ASSERT_TRUE(insert->run().has_value());
  EXPECT_EQ(db.last_insert_rowid(), 2);
  EXPECT_FALSE(insert->bind_int64(3, 1).has_value()) << "no third parameter";

  auto read = db.prepare("SELECT n, s FROM t ORDER BY id");
  ASSERT_TRUE(read.has_value());
  ASSERT_TRUE(read->step_row().has_value());
  EXPECT_EQ(read->column_int64(0).value_or(0), -5);
  EXPECT_EQ(read->column_text(1).value_or(""), std::string("a\0b", 3));
  ASSERT_TRUE(read->step_row().has_value());
  EXPECT_TRUE(read->column_is_null(0));
  EXPECT_EQ(read->column_optional_text(1).value_or("x"), std::nullopt);
  // step_row demands a row and fails at the end of the result, whereas step answers false there.
  EXPECT_FALSE(read->step_row().has_value()) << "no third row";
}

TEST(SqliteConnection, PrepareTakesOneStatementAndExecTakesABatch) {
  test::TempFolder temp;
  Connection db = connect(temp / "x.sqlite3");
  // A batch is refused before any of it runs: table a does not exist afterwards, and the CREATE
  // TABLE a further down relies on that.
  EXPECT_FALSE(db.prepare("CREATE TABLE a (x); CREATE TABLE b (x)").has_value());
  // Blank text compiles to no statement at all and is reported as an error, while blanks after a
  // closing semicolon are accepted.
  EXPECT_FALSE(db.prepare("  ").has_value());
  EXPECT_TRUE(db.prepare("SELECT 1; ").has_value());

  exec(db, "CREATE TABLE a (x); -- a comment\n INSERT INTO a VALUES (1); INSERT INTO a VALUES (2);");
  EXPECT_EQ(int_of(db, "SELECT COUNT(*) FROM a"), 2);
  // No transaction is open, so each statement of the batch commits by itself. The 3 stays although
  // the next statement fails, and the 5 is never reached, which leaves 1, 2 and 3.
  auto failed = db.exec("INSERT INTO a VALUES (3); INSERT INTO missing VALUES (4); "
                        "INSERT INTO a VALUES (5)");
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(failed.error().detail.find("no such table: missing"), std::string::npos)
      << failed.error().detail;
  EXPECT_EQ(int_of(db, "SELECT COUNT(*) FROM a"), 3) << "stops at the first failure";
}

// A full file is told apart from every other failure: whoever judges a file by its
// failures must not blame the file for a full disk.
TEST(SqliteConnection, AFailureForWantOfSpaceIsToldAsSuch) {
  test::TempFolder temp;
  Connection db = connect(temp / "x.sqlite3");
  exec(db, "CREATE TABLE a (x UNIQUE NOT NULL); INSERT INTO a VALUES (1)");
  const auto page_count = int_of(db, "PRAGMA page_count");
  // With the limit at the present size the file cannot gain a page. The 4999 new values, 2 to
  // 5000, and their index entries do not fit into the pages it has, so SQLite reports the database
  // as full.
  exec(db, "PRAGMA max_page_count = " + std::to_string(page_count));
  auto full = db.exec("WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                      "INSERT INTO a SELECT i FROM n");
  ASSERT_FALSE(full.has_value());
  EXPECT_TRUE(full.error().no_space) << full.error().detail;
  // Under the same page limit these fail for reasons of their own, a duplicate, a NULL and an
  // unknown table, so the flag must follow the error code and not the state of the file.
  for (const char* other : {"INSERT INTO a VALUES (1)", "INSERT INTO a VALUES (NULL)", "INSERT INTO missing VALUES (1)"}) {
    auto failed = db.exec(other);
    ASSERT_FALSE(failed.has_value()) << other;
    EXPECT_FALSE(failed.error().no_space) << other;
  }
}

TEST(SqliteConnection, OpenFailsWithSqlitesMessage) {
  test::TempFolder temp;
  auto db = open_connection(temp.path());  // a folder, not a file
  ASSERT_FALSE(db.has_value());
  EXPECT_EQ(db.error().kind, DatabaseError::Kind::Sqlite);
  EXPECT_FALSE(db.error().detail.empty());

  // Passed on as a C string, this path would end at the NUL and SQLite would create a file named
  // a. The open must be refused before that, which the absence of the file proves.
  auto with_nul = open_connection(temp / std::string("a\0b", 3));
  ASSERT_FALSE(with_nul.has_value());
  EXPECT_FALSE(fs::exists(temp / "a"));
}

}  // namespace
}  // namespace tv
