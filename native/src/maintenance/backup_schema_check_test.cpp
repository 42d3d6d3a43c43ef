// The schema rules of restorable files, on hand-made backups: a table of definitions
// that SQLite reads otherwise than the program's own, each refused, and each seen by the
// comparison of texts, by SQLite's reading of the table, or by both; and the files that
// must still pass: the genuine backup, one whose texts were respelt, an older schema.
#include "maintenance/backup_schema_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "maintenance/backup_connection.h"
#include "maintenance/backup_format.h"
#include "maintenance/backup_test_files.h"
#include "maintenance/reference_schema.h"
#include "maintenance/table_shape.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// These tests plant changed schema texts in copies of a genuine backup and check what the schema
// rules make of them. SetUp writes one good backup, `altered` copies it and rewrites sqlite_master
// in the copy, and `open` then reads the result through the read-only connection of the backup
// code. Where a program table was changed, the comparison of texts and SQLite's own reading are
// each asked alone before the whole rule, so that one cannot hide a lapse of the other. Files that
// must pass go through the same checks.
class BackupSchemaCheckTest : public test::BackupFolderTest {
 protected:
  void SetUp() override {
    BackupFolderTest::SetUp();
    write_backup();
  }

  static Connection open(const fs::path& file) {
    auto db = open_file_read_only(file);
    EXPECT_TRUE(db.has_value()) << (db ? "" : db.error().detail);
    return std::move(*db);
  }
};

// "Refused" when `checked` is not-a-backup, "accepted" when it passed, else the error.
std::string outcome(const std::expected<void, BackupError>& checked) {
  if (checked) return "accepted";
  // The message is compared too, so that an Invalid error given for another reason shows up as an
  // error text and does not count as the expected refusal.
  if (checked.error().kind == BackupError::Kind::Invalid && checked.error().message == kNotABackupMessage) {
    return "refused";
  }
  return "error: " + checked.error().database.detail + checked.error().message;
}

const ReferenceTable& program_table(const std::string& name) {
  // Static, because a reference to it is returned: the failure added below does not end the test,
  // and the caller goes on to read the table.
  static const ReferenceTable none;
  for (const ReferenceTable& table : reference_schema().value().tables) {
    if (table.name == name) return table;
  }
  ADD_FAILURE() << "no program table " << name;
  return none;
}

// Replaces `from` by `to` in the text of the program table `table`.
std::string respell(std::string_view table, std::string_view from, std::string_view to) {
  // SQLite's replace is case-sensitive and changes every occurrence; a `from` that does not occur
  // leaves the text as it was, and the case then fails for want of a refusal. The arguments go
  // into SQL literals as they are, so they must hold no single quote.
  return "UPDATE sqlite_master SET sql = replace(sql, '" + std::string(from) + "', '" + std::string(to) +
         "') WHERE name = '" + std::string(table) + "'";
}

TEST_F(BackupSchemaCheckTest, DefinitionsThatSqliteReadsOtherwiseAreRefused) {
  struct Case {
    std::string name;
    std::string sql;
    std::string table;  // the table changed; empty where the change is an extra table
    // What each comparison alone must say of the changed table; neither flag is read when `table`
    // is empty.
    bool seen_by_text;
    bool seen_by_shape;
  };
  // A quoted or bracketed word is an identifier to SQLite, so in `value TEXT "NOT" "NULL"` the two
  // words extend the type name and the column has no NOT NULL constraint, although the letters
  // look the same.
  const std::vector<Case> cases{
      {"quoted NOT NULL on security_settings.value",
       respell("security_settings", "value TEXT NOT NULL", "value TEXT \"NOT\" \"NULL\""), "security_settings", true, true},
      {"bracketed NOT NULL on security_settings.value",
       respell("security_settings", "value TEXT NOT NULL", "value TEXT [NOT] [NULL]"), "security_settings", true, true},
      {"quoted NOT NULL on users.display_name",
       respell("users", "display_name TEXT NOT NULL", "display_name TEXT \"NOT\" \"NULL\""), "users", true, true},
      {"bracketed NOT NULL on users.display_name",
       respell("users", "display_name TEXT NOT NULL", "display_name TEXT [NOT] [NULL]"), "users", true, true},
      {"quoted NOT NULL on support_records.user_id",
       respell("support_records", "user_id INTEGER NOT NULL", "user_id INTEGER \"NOT\" \"NULL\""), "support_records",
       true, true},
      {"bracketed NOT NULL on support_records.user_id",
       respell("support_records", "user_id INTEGER NOT NULL", "user_id INTEGER [NOT] [NULL]"), "support_records", true,
       true},
      {"a collation of its own", respell("users", "display_name TEXT NOT NULL", "display_name TEXT NOT NULL COLLATE NOCASE"),
       "users", true, true},
      {"AUTOINCREMENT dropped", respell("users", "PRIMARY KEY AUTOINCREMENT", "PRIMARY KEY"), "users", true, true},
      {"ON DELETE changed",
       respell("support_records", "REFERENCES users(id)", "REFERENCES users(id) ON DELETE CASCADE"), "support_records",
       true, true},
      {"STRICT", "UPDATE sqlite_master SET sql = sql || ' STRICT' WHERE name = 'users'", "users", true, true},
      {"WITHOUT ROWID", "UPDATE sqlite_master SET sql = sql || ' WITHOUT ROWID' WHERE name = 'security_settings'",
       "security_settings", true, true},
      {"a generated column in place of a stored one", respell("users", "kana TEXT", "kana TEXT AS (display_name)"),
       "users", true, true},
      // Only the text shows a CHECK.
      {"a CHECK of its own", respell("users", "display_name TEXT NOT NULL", "display_name TEXT NOT NULL CHECK (0)"),
       "users", true, false},
      {"SQLite's statistics", "ANALYZE", "", false, false},
      {"a statistics table of another number",
       "CREATE TABLE stat_table (tbl, idx, stat); UPDATE sqlite_master SET name = 'sqlite_stat9', "
       "tbl_name = 'sqlite_stat9', sql = 'CREATE TABLE sqlite_stat9 (tbl, idx, stat)' WHERE name = 'stat_table'",
       "", false, false},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The number gives each case a file of its own (case1.tvb, case2.tvb and so on), since
    // copy_file fails on a name that exists.
    const fs::path file = altered("case" + std::to_string(++number) + ".tvb", c.sql);
    // The connection that planted the change was closed inside `altered`, so this one parses the
    // stored texts afresh.
    Connection db = open(file);
    if (c.table.empty()) {
      EXPECT_EQ(outcome(require_known_schema_objects(db)), "refused");
    } else {
      const ReferenceTable& wanted = program_table(c.table);
      const std::string sql = test::query_text(file, "SELECT sql FROM sqlite_master WHERE name = '" + c.table + "'");
      const auto text = read_table_definition(sql);
      ASSERT_TRUE(text.has_value()) << sql;
      // Equality with the flag tests both directions: a comparison that suddenly sees a change
      // marked false fails here as well.
      EXPECT_EQ(match_definition(*text, wanted.definition) == DefinitionMatch::Other, c.seen_by_text) << sql;
      const auto shape = read_table_shape(db, c.table);
      // Two layers are checked because `**shape` below goes through both.
      ASSERT_TRUE(shape.has_value() && shape->has_value()) << sql;
      EXPECT_EQ(match_shape(**shape, wanted.shape) == DefinitionMatch::Other, c.seen_by_shape) << sql;
    }
    EXPECT_EQ(outcome(require_program_definitions(db, DefinitionRule::Current)), "refused");
    // The rule before the migrations looks at the program's tables and sqlite_sequence, so an
    // extra table is not asked of it.
    if (!c.table.empty()) {
      EXPECT_EQ(outcome(require_program_definitions(db, DefinitionRule::BeforeMigration)), "refused");
    }
  }
}

TEST_F(BackupSchemaCheckTest, TheGenuineFileAndOneRespeltInSpacingCaseAndCommentsPass) {
  // "create table " has 13 characters, so substr from 14 starts at the table's name and the
  // upper-case beginning is put back before it. The line break after each planted comment ends it;
  // without one it would swallow the next column. The second UPDATE works on the texts the first
  // one left.
  const fs::path respelt = altered(
      "respelt.tvb",
      // The text begins as SQLite writes it (VACUUM copies no other); only what follows
      // is spelt otherwise.
      "UPDATE sqlite_master SET sql = 'CREATE TABLE ' || substr(replace(replace(lower(sql), ', ', "
      "',\n    -- a column\n  '), 'display_name', '\"Display_Name\"'), 14) WHERE name IN ('users', 'staff_members');"
      "UPDATE sqlite_master SET sql = replace(replace(sql, '(datetime(''now''))', '( DATETIME ( ''now'' ) /* now */ )'), "
      "'(key TEXT', '([KEY] [Text]') WHERE type = 'table'");
  // Proves that a replacement took hold; had the pattern missed, the file could pass merely
  // because its text was unchanged.
  ASSERT_NE(test::query_text(respelt, "SELECT sql FROM sqlite_master WHERE name = 'app_settings'").find("([KEY] [Text]"),
            std::string::npos);
  for (const fs::path& file : {backup_path(), respelt}) {
    SCOPED_TRACE(file.filename().string());
    Connection db = open(file);
    EXPECT_EQ(outcome(require_known_schema_objects(db)), "accepted");
    EXPECT_EQ(outcome(require_program_definitions(db, DefinitionRule::BeforeMigration)), "accepted");
    EXPECT_EQ(outcome(require_program_definitions(db, DefinitionRule::Current)), "accepted");
  }
}

TEST_F(BackupSchemaCheckTest, AnOlderSchemaPassesOnlyBeforeTheMigrations) {
  // The first batch takes away columns, the second whole tables, the two kinds of gap that
  // migrations may fill.
  for (std::string_view older : {
           "ALTER TABLE users DROP COLUMN is_sample; ALTER TABLE staff_members DROP COLUMN memo;",
           "DROP TABLE audit_logs; DROP TABLE security_settings;",
       }) {
    SCOPED_TRACE(older);
    const fs::path file = outside_ / "older.tvb";
    // Both rounds use the same name, and copy_file refuses an existing target. The previous
    // round's connection is closed by now, as it lived in the loop's body.
    fs::remove(file);
    fs::copy_file(backup_path(), file);
    // Run with the guards in place: SQLite itself rewrites the stored texts when it drops a
    // column.
    test::run_sql(file, older);
    Connection db = open(file);
    EXPECT_EQ(outcome(require_program_definitions(db, DefinitionRule::BeforeMigration)), "accepted");
    EXPECT_EQ(outcome(require_program_definitions(db, DefinitionRule::Current)), "refused");
  }
}

}  // namespace
}  // namespace tv
