// The restore: what it leaves in the data folder, the migration of an older backup, the
// audit entry and the operator, refused candidates, safety copies that never replace one
// another, and the live file under a fault or a crash at every file step in turn.
#include "maintenance/backup_restore.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <vector>

#include "base/test_clock.h"
#include "maintenance/backup_format.h"
#include "maintenance/backup_inspection.h"
#include "maintenance/backup_test_files.h"
#include "maintenance/failing_file_operations.h"
#include "maintenance/test_users.h"
#include "store/users.h"

namespace tv {

namespace {

namespace fs = std::filesystem;

const CurrentOperator kYamada{1, "山田"};

// A data folder whose live database holds 山田, 佐藤 and 鈴木 and the user U-0001 (the
// code counter past it, as the register leaves it), and a backup taken before 鈴木 was
// added.
struct RestoreScene {
  RestoreScene() {
    EXPECT_TRUE(initialize_database_at(data).has_value());
    test::run_sql(live(),
                  "INSERT INTO staff_members (staff_code, display_name, sort_order) VALUES "
                  "('STAFF-001', '山田', 1), ('STAFF-002', '佐藤', 2);"
                  "INSERT INTO users (user_code, display_name, status) VALUES ('U-0001', 'さくら', 'active');"
                  "UPDATE app_settings SET value = '2' WHERE key = 'next_user_number';");
    EXPECT_TRUE(write_backup_file(data, backup, "1.0.0", false).has_value());
    test::run_sql(live(), "INSERT INTO staff_members (staff_code, display_name, sort_order) VALUES ('STAFF-003', '鈴木', 3)");
  }

  fs::path live() const { return data / kDatabaseFileName; }
  std::string staff_names(const fs::path& file) const {
    return test::query_text(file, "SELECT group_concat(display_name, ',') FROM (SELECT display_name FROM staff_members ORDER BY id)");
  }
  // The live file holds the backup's data, migrated, with its audit entry at the end.
  bool is_restored(const fs::path& file) const {
    return staff_names(file) == "山田,佐藤" && test::query_text(file, "PRAGMA integrity_check") == "ok" &&
           test::query_text(file, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'backup_metadata'") == "0" &&
           test::query_text(file, "SELECT event_type FROM audit_logs ORDER BY id DESC LIMIT 1") == "backup.restore";
  }
  std::vector<std::string> candidates() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(data)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("restore_candidate_")) found.push_back(name);
    }
    return found;
  }

  test::TempFolder root;
  fs::path data = root.path() / "data";
  fs::path backup = root.path() / "backup.tvb";
  DataFolderSource data_folder = test::data_folder_at(data);
};

TEST(RestoreTest, TheBackupBecomesTheLiveDataAfterASafetyCopyOfTheCurrentData) {
  RestoreScene scene;
  auto restored = restore_from_backup(scene.data_folder, scene.backup, "1.0.0", kYamada);
  ASSERT_TRUE(restored.has_value()) << restored.error().database.detail << restored.error().message;
  EXPECT_TRUE(restored->operator_kept);
  EXPECT_TRUE(scene.is_restored(scene.live()));
  EXPECT_TRUE(scene.candidates().empty());

  const std::string& safety_name = restored->result.auto_backup_file_name;
  EXPECT_TRUE(safety_name.starts_with("トルバネル_before_restore_")) << safety_name;
  EXPECT_TRUE(safety_name.ends_with(".tvb"));
  const fs::path safety = scene.data / "restore-backups" / safety_name;
  EXPECT_EQ(scene.staff_names(safety), "山田,佐藤,鈴木");
  EXPECT_TRUE(test::inspect_file(safety).has_value());

  const fs::path live = scene.live();
  EXPECT_EQ(test::query_text(live, "SELECT actor_staff_id FROM audit_logs ORDER BY id DESC LIMIT 1"), "1");
  EXPECT_EQ(test::query_text(live, "SELECT actor_staff_name_snapshot FROM audit_logs ORDER BY id DESC LIMIT 1"), "山田");
  EXPECT_EQ(test::query_text(live, "SELECT summary FROM audit_logs ORDER BY id DESC LIMIT 1"),
            "バックアップから復元しました。ファイル名: backup.tvb");
  EXPECT_EQ(test::query_text(live, "SELECT entity_type || '/' || action || '/' || app_version || '/' || "
                                   "quote(entity_id) || quote(before_data) || quote(reason) FROM audit_logs "
                                   "ORDER BY id DESC LIMIT 1"),
            "restore/restore/1.0.0/NULLNULLNULL");
  EXPECT_EQ(test::query_text(live, "SELECT after_data FROM audit_logs ORDER BY id DESC LIMIT 1"),
            "{\"ファイル名\":\"backup.tvb\",\"復元前退避\":\"" + safety_name + "\",\"復元日時\":\"" +
                restored->result.restored_at + "\"}");
  EXPECT_EQ(restored->result.restored_at.size(), 19u);
}

TEST(RestoreTest, ABackupWhoseIndexesWereRespeltIsRestored) {
  RestoreScene scene;
  test::run_sql(scene.backup,
                "DROP INDEX idx_audit_logs_actor;"
                "create index idx_audit_logs_actor on audit_logs(actor_staff_id);"
                "DROP INDEX idx_audit_logs_user;"
                "CREATE INDEX idx_audit_logs_user\nON AUDIT_LOGS (USER_ID)");
  auto restored = restore_from_backup(scene.data_folder, scene.backup, "1.0.0", kYamada);
  ASSERT_TRUE(restored.has_value()) << restored.error().database.detail << restored.error().message;
  EXPECT_TRUE(scene.is_restored(scene.live()));
}

TEST(RestoreTest, ABackupOfAnOlderSchemaIsMigratedToTheCurrentOne) {
  RestoreScene scene;
  // As a version of the program before the security settings and the audit log wrote it.
  test::run_sql(scene.backup,
                "DROP TABLE audit_logs; DROP TABLE security_settings;"
                "DELETE FROM schema_migrations WHERE version > 3;"
                "UPDATE backup_metadata SET value = '3' WHERE key = 'schema_version'");
  ASSERT_EQ(test::inspect_file(scene.backup).value().schema_version, 3);
  auto restored = restore_from_backup(scene.data_folder, scene.backup, "1.0.0", kYamada);
  ASSERT_TRUE(restored.has_value()) << restored.error().database.detail << restored.error().message;
  EXPECT_TRUE(scene.is_restored(scene.live()));
  EXPECT_EQ(test::query_text(scene.live(), "SELECT MAX(version) FROM schema_migrations"), "5");
  EXPECT_EQ(test::query_text(scene.live(), "SELECT value FROM security_settings WHERE key = 'auto_lock_minutes'"), "15");
  EXPECT_EQ(test::query_text(scene.live(), "SELECT COUNT(*) FROM audit_logs"), "1");
  EXPECT_EQ(test::query_text(scene.live(), "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'idx_audit_logs_%'"), "4");
}

TEST(RestoreTest, TheOperatorIsNamedByIdOnlyWhereTheRestoredDataKnowsThemAndStaysOnlyIfActive) {
  struct Case {
    CurrentOperator actor;
    std::string recorded_id;
    bool kept;
  };
  const std::vector<Case> cases{
      {{3, "鈴木"}, "<null>", false},  // added after the backup
      {{2, "別人"}, "<null>", false},  // the id is another person's in the backup
      {{2, "佐藤"}, "2", false},       // archived in the backup
  };
  for (const Case& c : cases) {
    RestoreScene scene;
    test::run_sql(scene.backup, "UPDATE staff_members SET is_archived = 1 WHERE id = 2");
    auto restored = restore_from_backup(scene.data_folder, scene.backup, "1.0.0", c.actor);
    ASSERT_TRUE(restored.has_value()) << c.actor.staff_name_snapshot;
    EXPECT_EQ(restored->operator_kept, c.kept) << c.actor.staff_name_snapshot;
    EXPECT_EQ(test::query_text(scene.live(), "SELECT actor_staff_id FROM audit_logs ORDER BY id DESC LIMIT 1"),
              c.recorded_id);
    EXPECT_EQ(test::query_text(scene.live(), "SELECT actor_staff_name_snapshot FROM audit_logs ORDER BY id DESC LIMIT 1"),
              c.actor.staff_name_snapshot);
  }
}

TEST(RestoreTest, AFileThatLacksACurrentColumnIsRefusedAndTheLiveFileIsUntouched) {
  RestoreScene scene;
  test::run_sql(scene.backup, "ALTER TABLE users DROP COLUMN kana");
  const std::string before = test::file_bytes(scene.live());
  auto restored = restore_from_backup(scene.data_folder, scene.backup, "1.0.0", kYamada);
  ASSERT_FALSE(restored.has_value());
  EXPECT_EQ(restored.error().kind, BackupError::Kind::Invalid);
  EXPECT_EQ(restored.error().message, kNotABackupMessage);
  EXPECT_EQ(test::file_bytes(scene.live()), before);
  EXPECT_TRUE(scene.candidates().empty());
}

// The columns a support record needs, for rows planted in a backup.
constexpr std::string_view kRecordInsert =
    "INSERT INTO support_records (user_id, record_date, attendance_code, attendance_label, condition_code, "
    "condition_label, mood_code, mood_label, staff_id, staff_name_snapshot, is_archived) VALUES ";

// Backups made by hand from a valid one, each accepted by SQLite's read-only look and each
// a store the application would fail on after the restore, for good: every one is refused
// by the inspection, before the person is asked to confirm, and again by the restore,
// before the live file is touched.
TEST(RestoreTest, ABackupTheApplicationCouldNotReadIsRefusedAndTheLiveFileStaysAsItWas) {
  struct Case {
    std::string name;
    std::string sql;  // run with the guards lifted (run_sql_unguarded)
    std::size_t patch_at = 0;
    std::string patch = {};  // header bytes written at patch_at
    std::string then = {};   // run afterwards on a connection of its own, which reads the changed schema
  };
  // A table of the program's made anew as `definition`, its rows kept.
  const auto remade = [](std::string_view table, std::string_view definition) {
    const std::string name(table);
    return "ALTER TABLE " + name + " RENAME TO old_" + name + "; CREATE TABLE " + name + " " + std::string(definition) +
           "; INSERT INTO " + name + " SELECT * FROM old_" + name + "; DROP TABLE old_" + name;
  };
  const std::string settings_columns =
      "(key TEXT PRIMARY KEY, value TEXT NOT NULL, updated_at TEXT NOT NULL DEFAULT (datetime('now')))";
  const std::string record = std::string(kRecordInsert);
  const std::vector<Case> cases{
      // Values of another storage class than the program reads.
      {"password time as a blob",
       "INSERT INTO security_settings (key, value) VALUES ('password_updated_at', X'00')"},
      {"record's staff snapshot as a blob",
       record + "(1, '2026-01-05', 'present', '出席', 'good', '良好', 'stable', '安定', 1, X'00', 0)"},
      {"audit entity as a blob",
       "INSERT INTO audit_logs (event_type, entity_type, action, actor_staff_name_snapshot, summary, app_version) "
       "VALUES ('user.create', X'75', 'create', '山田', 's', '1.0.0')"},
      {"staff order as text", "UPDATE staff_members SET sort_order = 'first' WHERE id = 1"},
      // Counters that cannot advance.
      {"user ids used up in sqlite_sequence",
       "UPDATE sqlite_sequence SET seq = 9223372036854775807 WHERE name = 'users'"},
      {"a user at the largest id",
       "INSERT INTO users (id, user_code, display_name, status) VALUES (9223372036854775807, 'U-9', 'x', 'active');"
       "UPDATE sqlite_sequence SET seq = 2 WHERE name = 'users'"},
      {"sequence count as text", "UPDATE sqlite_sequence SET seq = 'many' WHERE name = 'users'"},
      {"user code counter", "UPDATE app_settings SET value = 'next' WHERE key = 'next_user_number'"},
      {"user code counter behind the codes taken",
       "INSERT INTO users (user_code, display_name, status) VALUES ('U-0007', 'x', 'active');"
       "UPDATE app_settings SET value = '5' WHERE key = 'next_user_number'"},
      {"staff code counter at its end",
       "UPDATE app_settings SET value = '9223372036854775807' WHERE key = 'next_staff_number'"},
      // Header fields SQLite reads only in part.
      {"schema format's high byte", "", 44, std::string("\x01", 1)},
      {"text encoding 64", "", 56, std::string("\x00\x00\x00\x40", 4)},
      // Rows that break the file's own constraints.
      {"user status outside its CHECK", "PRAGMA ignore_check_constraints = 1; UPDATE users SET status = 'zzz'"},
      {"record archived as 7",
       "PRAGMA ignore_check_constraints = 1;" + record +
           "(1, '2026-01-05', 'present', '出席', 'good', '良好', 'stable', '安定', 1, '山田', 7)"},
      {"record of a user that does not exist",
       "PRAGMA foreign_keys = OFF;" + record +
           "(999, '2026-01-05', 'present', '出席', 'good', '良好', 'stable', '安定', 1, '山田', 0)"},
      // Table definitions that are not the program's.
      {"a CHECK added to the audit log",
       "UPDATE sqlite_master SET sql = replace(sql, 'request_id TEXT', "
       "'request_id TEXT CHECK (event_type <> ''user.create'')') WHERE name = 'audit_logs'"},
      // A read-write connection compiles the CHECKs, and refuses this one as a fault of
      // the schema: it must be judged before any such connection opens the file.
      {"a CHECK with a subquery",
       "UPDATE sqlite_master SET sql = replace(sql, 'note TEXT', "
       "'note TEXT CHECK ((SELECT count(*) FROM staff_members) >= 0)') WHERE name = 'users'"},
      {"a huge DEFAULT",
       "UPDATE sqlite_master SET sql = replace(sql, 'request_id TEXT', "
       "'request_id TEXT DEFAULT (zeroblob(300000))') WHERE name = 'audit_logs'"},
      {"an unknown collation",
       "UPDATE sqlite_master SET sql = replace(sql, 'kana TEXT', 'kana TEXT COLLATE nosuch') WHERE name = 'users'"},
      {"a REFERENCES clause added",
       "UPDATE sqlite_master SET sql = replace(sql, 'note TEXT', 'note TEXT REFERENCES staff_members(id)') "
       "WHERE name = 'users'"},
      {"a default of another kind",
       "UPDATE sqlite_master SET sql = replace(sql, 'DEFAULT 0 CHECK (is_archived', 'DEFAULT ''0'' CHECK (is_archived') "
       "WHERE name = 'users'"},
      {"a table option", "UPDATE sqlite_master SET sql = sql || ' STRICT' WHERE name = 'app_settings'"},
      {"an index of the program dropped", "DROP INDEX idx_audit_logs_user"},
      // A NOT NULL that SQLite reads as part of the column's type, with the NULL it lets in:
      // every later lock-state read would fail, and the office could not unlock.
      {"a quoted NOT NULL and a NULL password hash",
       "UPDATE sqlite_master SET sql = replace(sql, 'value TEXT NOT NULL', 'value TEXT \"NOT\" \"NULL\"') "
       "WHERE name = 'security_settings'",
       0, "", "INSERT INTO security_settings (key, value) VALUES ('password_hash', NULL)"},
      {"a bracketed NOT NULL and a NULL password time",
       "UPDATE sqlite_master SET sql = replace(sql, 'value TEXT NOT NULL', 'value TEXT [NOT] [NULL]') "
       "WHERE name = 'security_settings'",
       0, "", "INSERT INTO security_settings (key, value) VALUES ('password_updated_at', NULL)"},
      {"a quoted NOT NULL and a user without a name",
       "UPDATE sqlite_master SET sql = replace(sql, 'display_name TEXT NOT NULL', 'display_name TEXT \"NOT\" \"NULL\"') "
       "WHERE name = 'users'",
       0, "", "UPDATE users SET display_name = NULL"},
      // Password hashes that match no password: after the next lock nobody could unlock.
      {"an unreadable password hash", "INSERT INTO security_settings (key, value) VALUES ('password_hash', 'not-a-hash')"},
      {"an empty password hash", "INSERT INTO security_settings (key, value) VALUES ('password_hash', '')"},
      // Statistics SQLite would read on every connection from then on.
      {"statistics with rows of their own",
       "ANALYZE; INSERT INTO sqlite_stat1 VALUES ('users', 'sqlite_autoindex_users_1', '1 1')"},
      {"statistics with a computed column", "ANALYZE", 0, "",
       "UPDATE sqlite_master SET sql = 'CREATE TABLE sqlite_stat1(tbl,idx,st0,stat AS (st0 || '' 1''))' "
       "WHERE name = 'sqlite_stat1'"},
      {"a statistics table of another number", "CREATE TABLE sqlite_stat9 (who TEXT); INSERT INTO sqlite_stat9 VALUES ('さくら')"},
      // Tables of another kind than the program's, made by SQLite itself.
      {"a STRICT table", remade("security_settings", settings_columns + " STRICT")},
      {"a WITHOUT ROWID table", remade("security_settings", settings_columns + " WITHOUT ROWID")},
      // A header SQLite opens read-only: the restore could never write it.
      {"write version 3", "", 18, std::string("\x03", 1)},
      // Keys the program never hands out, whose rows its forms cannot choose.
      {"a staff member numbered 0", "UPDATE staff_members SET id = 0 WHERE id = 2"},
      {"a user numbered -5", "UPDATE users SET id = -5 WHERE id = 1"},
      // Ids past what the page names exactly, or without room for more rows.
      {"a user numbered 2^53+1",
       "INSERT INTO users (id, user_code, display_name, status) VALUES (9007199254740993, 'U-9', 'x', 'active');"
       "UPDATE sqlite_sequence SET seq = 2 WHERE name = 'users'"},
      {"a staff member numbered 2^53-2",
       "INSERT INTO staff_members (id, staff_code, display_name) VALUES (9007199254740990, 'STAFF-009', 'x');"
       "UPDATE sqlite_sequence SET seq = 3 WHERE name = 'staff_members'"},
      {"an audit counter at 2^63-2",
       "DELETE FROM sqlite_sequence WHERE name = 'audit_logs';"
       "INSERT INTO sqlite_sequence (name, seq) VALUES ('audit_logs', 9223372036854775806)"},
      // Texts SQLite reads as its own but its VACUUM leaves out of every later copy.
      {"users created in lower case",
       "UPDATE sqlite_master SET sql = 'create table ' || substr(sql, 14) WHERE name = 'users'"},
      {"security settings created as create TABLE",
       "UPDATE sqlite_master SET sql = 'create TABLE ' || substr(sql, 14) WHERE name = 'security_settings'"},
      {"security settings created as Create Table",
       "UPDATE sqlite_master SET sql = 'Create Table ' || substr(sql, 14) WHERE name = 'security_settings'"},
      {"an audit index created in lower case",
       "UPDATE sqlite_master SET sql = 'create index ' || substr(sql, 14) WHERE name = 'idx_audit_logs_actor'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestoreScene scene;
    if (!c.sql.empty()) test::run_sql_unguarded(scene.backup, c.sql);
    if (!c.then.empty()) test::run_sql_unguarded(scene.backup, c.then);
    if (!c.patch.empty()) test::patch_file(scene.backup, c.patch_at, c.patch);
    const std::string before = test::file_bytes(scene.live());
    const std::string chosen = test::file_bytes(scene.backup);
    auto inspected = inspect_backup_file(scene.data_folder, scene.backup);
    if (inspected.has_value()) {
      ADD_FAILURE() << "selected by the inspection";
    } else {
      EXPECT_EQ(inspected.error().kind, BackupError::Kind::Invalid) << inspected.error().database.detail;
      EXPECT_EQ(inspected.error().message, kNotABackupMessage);
    }
    EXPECT_EQ(test::file_bytes(scene.backup), chosen);
    auto restored = restore_from_backup(scene.data_folder, scene.backup, "1.0.0", kYamada);
    if (restored.has_value()) {
      ADD_FAILURE() << "restored";
      continue;
    }
    EXPECT_EQ(restored.error().kind, BackupError::Kind::Invalid) << restored.error().database.detail;
    EXPECT_EQ(restored.error().message, kNotABackupMessage);
    EXPECT_EQ(test::file_bytes(scene.live()), before);
    EXPECT_TRUE(scene.candidates().empty());
  }
  // The genuine backup, inspected and restored.
  RestoreScene scene;
  ASSERT_TRUE(inspect_backup_file(scene.data_folder, scene.backup).has_value());
  auto restored = restore_from_backup(scene.data_folder, scene.backup, "1.0.0", kYamada);
  ASSERT_TRUE(restored.has_value()) << restored.error().message << restored.error().database.detail;
  EXPECT_TRUE(scene.is_restored(scene.live()));
}

// Definitions that differ only in spelling, and an older file whose tables lack the
// columns the migrations add (they then stand last), are the program's own.
TEST(RestoreTest, TablesSpeltOtherwiseOrGrownByTheMigrationsAreRestored) {
  {
    RestoreScene scene;
    // The text begins as SQLite writes it; only what follows is spelt otherwise.
    test::run_sql_unguarded(scene.backup,
                            "UPDATE sqlite_master SET sql = 'CREATE TABLE ' || substr(replace(replace(lower(sql), ', ', "
                            "',\n    -- a column\n  '), 'display_name', '\"Display_Name\"'), 14) "
                            "WHERE name IN ('users', 'staff_members')");
    auto restored = restore_from_backup(scene.data_folder, scene.backup, "1.0.0", kYamada);
    ASSERT_TRUE(restored.has_value()) << restored.error().database.detail << restored.error().message;
    EXPECT_TRUE(scene.is_restored(scene.live()));
  }
  {
    RestoreScene scene;
    test::run_sql(scene.backup,
                  "ALTER TABLE users DROP COLUMN is_sample; ALTER TABLE staff_members DROP COLUMN memo;"
                  "DELETE FROM schema_migrations WHERE version > 1;"
                  "UPDATE backup_metadata SET value = '1' WHERE key = 'schema_version'");
    auto restored = restore_from_backup(scene.data_folder, scene.backup, "1.0.0", kYamada);
    ASSERT_TRUE(restored.has_value()) << restored.error().database.detail << restored.error().message;
    EXPECT_TRUE(scene.is_restored(scene.live()));
    EXPECT_EQ(test::query_text(scene.live(), "SELECT name FROM pragma_table_info('users') ORDER BY cid DESC LIMIT 1"),
              "is_sample");
  }
}

// Files SQLite itself wrote otherwise than the program does, each a sound store of the
// program's: selected by the inspection and restored.
TEST(RestoreTest, FilesOfAnotherSoundMakingAreSelectedAndRestored) {
  struct Case {
    std::string name;
    std::string sql;  // run on the backup with the guards lifted
    std::string tail = {};  // bytes appended to the file
  };
  const std::vector<Case> cases{
      {"a WAL header", "PRAGMA journal_mode = WAL"},
      {"pages of 512 bytes", "PRAGMA page_size = 512; VACUUM"},
      {"pages of 65536 bytes", "PRAGMA page_size = 65536; VACUUM"},
      {"full auto-vacuum", "PRAGMA auto_vacuum = FULL; VACUUM"},
      {"incremental auto-vacuum", "PRAGMA auto_vacuum = INCREMENTAL; VACUUM"},
      {"another application id and user version", "PRAGMA application_id = 7; PRAGMA user_version = 9"},
      {"bytes after the last page", "", std::string(300, 'x')},
      {"ids and counters of 2^40",
       "INSERT INTO users (id, user_code, display_name, status) VALUES (1099511627776, 'U-0002', 'x', 'active');"
       "UPDATE app_settings SET value = '3' WHERE key = 'next_user_number';"
       "DELETE FROM sqlite_sequence WHERE name = 'audit_logs';"
       "INSERT INTO sqlite_sequence (name, seq) VALUES ('audit_logs', 1099511627776)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestoreScene scene;
    if (!c.sql.empty()) test::run_sql_unguarded(scene.backup, c.sql);
    if (!c.tail.empty()) std::ofstream(scene.backup, std::ios::binary | std::ios::app) << c.tail;
    auto inspected = inspect_backup_file(scene.data_folder, scene.backup);
    ASSERT_TRUE(inspected.has_value()) << inspected.error().message << inspected.error().database.detail;
    EXPECT_EQ(inspected->staff_count, 2);
    auto restored = restore_from_backup(scene.data_folder, scene.backup, "1.0.0", kYamada);
    ASSERT_TRUE(restored.has_value()) << restored.error().message << restored.error().database.detail;
    EXPECT_TRUE(scene.is_restored(scene.live()));
    // And the restored store goes on: the next save takes the next id.
    auto saved = db_create_user(scene.data_folder, UserInput{"つばさ", "", "", "", "active", "", ""}, kYamada, "1.0.0");
    EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error().database.detail);
  }
}

// A live file whose backup this program's restore would refuse (one an earlier build
// restored): a text SQLite's VACUUM leaves out, or an id without room. No backup of it is
// told as made, the earlier file at the target stays as it was, and a sound backup still
// restores over it, its safety copy holding every object.
TEST(RestoreTest, ALiveFileItsRestoreWouldRefuseGivesNoBackupButAWholeSafetyCopy) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"users", "UPDATE sqlite_master SET sql = 'create table ' || substr(sql, 14) WHERE name = 'users'"},
      {"security_settings",
       "UPDATE sqlite_master SET sql = 'Create Table ' || substr(sql, 14) WHERE name = 'security_settings'"},
      {"idx_audit_logs_entity",
       "UPDATE sqlite_master SET sql = 'create index ' || substr(sql, 14) WHERE name = 'idx_audit_logs_entity'"},
      {"a user numbered 2^53+1",
       "INSERT INTO users (id, user_code, display_name, status) VALUES (9007199254740993, 'U-9', 'x', 'active')"},
      {"an audit counter at 2^63-2",
       "DELETE FROM sqlite_sequence WHERE name = 'audit_logs';"
       "INSERT INTO sqlite_sequence (name, seq) VALUES ('audit_logs', 9223372036854775806)"},
  };
  for (const auto& [object, sql] : cases) {
    SCOPED_TRACE(object);
    RestoreScene scene;
    const fs::path earlier = scene.root.path() / "saved" / "earlier.tvb";
    ASSERT_TRUE(write_backup_file(scene.data, earlier, "1.0.0", false).has_value());
    test::run_sql_unguarded(scene.live(), sql);
    const std::string earlier_bytes = test::file_bytes(earlier);

    auto written = write_backup_file(scene.data, earlier, "1.0.0", false);
    EXPECT_FALSE(written.has_value()) << "told as made";
    if (!written) {
      EXPECT_EQ(written.error().kind, BackupError::Kind::Database);
    }
    EXPECT_TRUE(test::file_bytes(earlier) == earlier_bytes) << "the earlier backup changed";
    EXPECT_EQ(test::names_in(earlier.parent_path()), std::vector<std::string>{"earlier.tvb"});

    // A sound backup restores over it, the safety copy holding every object of the live
    // file, that text included (and the metadata table of a backup beside them); the
    // restored store backs up again.
    const std::string objects = "SELECT group_concat(type || ' ' || name || ' ' || sql, '|') FROM "
                                "(SELECT * FROM sqlite_master WHERE name != 'backup_metadata' ORDER BY name)";
    const std::string live_objects = test::query_text(scene.live(), objects);
    auto restored = restore_from_backup(scene.data_folder, scene.backup, "1.0.0", kYamada);
    ASSERT_TRUE(restored.has_value()) << restored.error().database.detail;
    const fs::path safety = scene.data / kSafetyFolderName / restored->result.auto_backup_file_name;
    EXPECT_EQ(test::query_text(safety, objects), live_objects);
    EXPECT_TRUE(scene.is_restored(scene.live()));
    EXPECT_TRUE(write_backup_file(scene.data, earlier, "1.0.0", false).has_value());
  }
}

TEST(RestoreTest, ASafetyCopyNeverReplacesAnEarlierOne) {
  RestoreScene scene;
  auto first = restore_from_backup(scene.data_folder, scene.backup, "1.0.0", kYamada);
  auto second = restore_from_backup(scene.data_folder, scene.backup, "1.0.0", kYamada);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(first->result.auto_backup_file_name, second->result.auto_backup_file_name);
  const fs::path folder = scene.data / "restore-backups";
  EXPECT_EQ(scene.staff_names(folder / first->result.auto_backup_file_name), "山田,佐藤,鈴木");
  EXPECT_EQ(scene.staff_names(folder / second->result.auto_backup_file_name), "山田,佐藤");

  // The names of one second, in the order they are taken.
  test::TempFolder safety;
  FileOperations& files = system_file_operations();
  auto held = hold_folder(safety.path());
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(choose_safety_copy_name(*held, "42", files), "トルバネル_before_restore_42.tvb");
  { std::ofstream(safety / "トルバネル_before_restore_42.tvb") << "x"; }
  { std::ofstream(safety / "トルバネル_before_restore_42_2.tvb") << "x"; }
  EXPECT_EQ(choose_safety_copy_name(*held, "42", files), "トルバネル_before_restore_42_3.tvb");
}

TEST(RestoreTest, ALeftoverCandidateOfTheSameSecondWithAStaleJournalIsRemovedFirst) {
  RestoreScene scene;
  const test::TestClock clock;
  const fs::path leftover = scene.data / "restore_candidate_1800000000.sqlite3";
  std::ofstream(leftover) << "half a copy";
  std::ofstream(leftover.string() + "-journal") << "a journal that must not be applied";
  auto restored = restore_from_backup(scene.data_folder, scene.backup, "1.0.0", kYamada);
  ASSERT_TRUE(restored.has_value()) << restored.error().database.detail << restored.error().message;
  EXPECT_TRUE(scene.is_restored(scene.live()));
  EXPECT_EQ(restored->result.auto_backup_file_name, "トルバネル_before_restore_1800000000.tvb");
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_FALSE(fs::exists(leftover.string() + "-journal"));
}

// A backup in WAL mode with a "-wal" file beside it that holds one more member: the
// inspection describes the main file alone, which is what the restore copies, and the
// restore brings back exactly that; neither creates, changes or removes anything beside
// the user's file.
TEST(RestoreTest, ABackupWithAWalFileBesideItIsInspectedAndRestoredAsItsMainFile) {
  RestoreScene scene;
  const fs::path folder = scene.root.path() / "chosen";
  fs::create_directory(folder);
  const fs::path chosen = folder / "walled.tvb";
  {
    Connection writer = test::open_plain(scene.backup);
    ASSERT_TRUE(writer.exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                            "INSERT INTO staff_members (staff_code, display_name, sort_order) "
                            "VALUES ('STAFF-009', '高橋', 9)")
                    .has_value());
    // Copied while the writer is open, so the member stays in the "-wal" file only.
    fs::copy_file(scene.backup, chosen);
    fs::copy_file(scene.backup.string() + "-wal", chosen.string() + "-wal");
  }
  const auto listing = [&] {
    // Each file by name and a digest of its bytes, so that a failure stays readable.
    std::vector<std::pair<std::string, std::size_t>> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
      files.emplace_back(entry.path().filename().string(), std::hash<std::string>{}(test::file_bytes(entry.path())));
    }
    std::sort(files.begin(), files.end());
    return files;
  };
  const auto before = listing();
  ASSERT_EQ(before.size(), 2u);

  auto info = test::inspect_file(chosen);
  ASSERT_TRUE(info.has_value()) << info.error().database.detail << info.error().message;
  EXPECT_EQ(info->staff_count, 2);
  EXPECT_EQ(listing(), before);

  auto restored = restore_from_backup(scene.data_folder, chosen, "1.0.0", kYamada);
  ASSERT_TRUE(restored.has_value()) << restored.error().database.detail << restored.error().message;
  EXPECT_TRUE(scene.is_restored(scene.live()));
  EXPECT_EQ(test::query_text(scene.live(), "PRAGMA journal_mode"), "delete");
  EXPECT_EQ(listing(), before);
  EXPECT_TRUE(scene.candidates().empty());
  for (const char* side : {"-wal", "-shm", "-journal"}) EXPECT_FALSE(fs::exists(scene.live().string() + side)) << side;
}

// A fault injected at each file step in turn: afterwards the live file is either the
// same bytes as before or fully restored, never missing; and a later restore works.
TEST(RestoreTest, AFaultAtAnyFileStepLeavesTheLiveFileUntouchedOrFullyRestored) {
  for (int step = 1;; ++step) {
    RestoreScene scene;
    const std::string before = test::file_bytes(scene.live());
    test::FailingFileOperations files;
    files.fail_at(step);
    auto restored = restore_from_backup(scene.data_folder, scene.backup, "1.0.0", kYamada, files);
    if (!files.fired()) {
      ASSERT_TRUE(restored.has_value());
      EXPECT_TRUE(scene.is_restored(scene.live()));
      break;
    }
    const std::string failed_step = std::to_string(step) + " " + files.names().back();
    ASSERT_TRUE(fs::exists(scene.live())) << failed_step;
    if (restored.has_value()) {
      EXPECT_TRUE(scene.is_restored(scene.live())) << failed_step;
      continue;
    }
    EXPECT_NE(restored.error().kind, BackupError::Kind::Invalid) << failed_step;
    EXPECT_EQ(test::file_bytes(scene.live()), before) << failed_step;
    auto again = restore_from_backup(scene.data_folder, scene.backup, "1.0.0", kYamada);
    ASSERT_TRUE(again.has_value()) << failed_step;
    EXPECT_TRUE(scene.is_restored(scene.live())) << failed_step;
  }
}

// The disk as a crash just before each file step would leave it: the live file is
// always there, and always either the data before the restore or the restored data.
TEST(RestoreTest, ACrashBeforeAnyFileStepLeavesAWholeLiveFile) {
  RestoreScene scene;
  const std::string before = test::file_bytes(scene.live());
  test::TempFolder snapshots;
  std::vector<std::pair<std::string, fs::path>> taken;
  test::FailingFileOperations files;
  files.before_each([&](int step, const std::string& name) {
    const fs::path copy = snapshots / std::to_string(step);
    fs::copy(scene.data, copy, fs::copy_options::recursive);
    taken.emplace_back(std::to_string(step) + " " + name, copy);
  });
  ASSERT_TRUE(restore_from_backup(scene.data_folder, scene.backup, "1.0.0", kYamada, files).has_value());
  bool saw_restored = false;
  for (const auto& [step, copy] : taken) {
    const fs::path live = copy / kDatabaseFileName;
    ASSERT_TRUE(fs::exists(live)) << step;
    if (test::file_bytes(live) == before) continue;
    EXPECT_TRUE(scene.is_restored(live)) << step;
    saw_restored = true;
  }
  EXPECT_TRUE(saw_restored);  // the last steps come after the swap
}

// Another file put at the candidate's name before any step from the candidate's copy on
// (an export aimed at it, say) never becomes the live file: the restore then fails with
// the live file untouched, or, once the rename is done, the live file is the restored one.
TEST(RestoreTest, AFilePutAtTheCandidatesNameNeverBecomesTheLiveFile) {
  const std::string stranger = "\xEF\xBB\xBF利用者,日付\r\nさくら,2025-06-01\r\n";
  bool replaced_before_the_rename = false;
  for (int step = 1;; ++step) {
    RestoreScene scene;
    const std::string before = test::file_bytes(scene.live());
    test::FailingFileOperations files;
    std::string replaced_at;
    files.before_each([&](int number, const std::string& name) {
      if (number != step) return;
      for (const std::string& candidate : scene.candidates()) {
        if (!candidate.ends_with(".sqlite3")) continue;
        const fs::path other = scene.root.path() / "other.csv";
        std::ofstream(other, std::ios::binary) << stranger;
        fs::rename(other, scene.data / candidate);
        replaced_at = name;
      }
    });
    auto restored = restore_from_backup(scene.data_folder, scene.backup, "1.0.0", kYamada, files);
    if (step > files.steps()) break;
    if (replaced_at.empty()) continue;
    const std::string label = std::to_string(step) + " " + replaced_at;
    ASSERT_TRUE(fs::exists(scene.live())) << label;
    EXPECT_NE(test::file_bytes(scene.live()), stranger) << label;
    if (restored.has_value()) {
      EXPECT_TRUE(scene.is_restored(scene.live())) << label;
    } else {
      EXPECT_EQ(test::file_bytes(scene.live()), before) << label;
    }
    if (replaced_at == "rename_held_replacing") {
      replaced_before_the_rename = true;
      ASSERT_FALSE(restored.has_value()) << label;
      EXPECT_EQ(restored.error().kind, BackupError::Kind::Io);
      EXPECT_EQ(scene.candidates().size(), 1u) << "the other file is not the restore's to remove";
    }
  }
  EXPECT_TRUE(replaced_before_the_rename);
}

// The data folder moved away (or swapped for an empty stand-in) before any file step of
// a restore on a held folder: nothing is made at the old path, the moved folder holds a
// whole live file (the old data, or the restored data when the restore went through).
void expect_a_folder_moved_during_a_restore_never_made_anew() {
  for (const bool stand_in : {false, true}) {
    for (int step = 1;; ++step) {
      RestoreScene scene;
      const std::string before = test::file_bytes(scene.live());
      const fs::path moved = scene.root.path() / "moved";
      test::HeldDataFolder held(scene.data);
      test::FailingFileOperations files;
      std::string moved_at;
      files.before_each([&](int number, const std::string& name) {
        if (number != step) return;
        fs::rename(scene.data, moved);
        if (stand_in) fs::create_directory(scene.data);
        moved_at = name;
      });
      auto restored = restore_from_backup(held.source(), scene.backup, "1.0.0", kYamada, files);
      if (moved_at.empty()) {
        ASSERT_TRUE(restored.has_value()) << restored.error().database.detail << restored.error().message;
        break;
      }
      const std::string label = std::to_string(step) + " " + moved_at + (stand_in ? " (stand-in)" : "");
      if (stand_in) {
        EXPECT_TRUE(fs::is_empty(scene.data)) << label;
      } else {
        EXPECT_FALSE(fs::exists(scene.data)) << label;
      }
      const fs::path live = moved / kDatabaseFileName;
      ASSERT_TRUE(fs::exists(live)) << label;
      if (restored.has_value()) {
        EXPECT_TRUE(scene.is_restored(live)) << label;
      } else if (test::file_bytes(live) != before) {
        EXPECT_TRUE(scene.is_restored(live)) << label;
      }
    }
  }
}

TEST(RestoreTest, AFolderMovedDuringARestoreIsNeverMadeAnew) { expect_a_folder_moved_during_a_restore_never_made_anew(); }

// The same where the process cannot see its own descriptors in /proc (a mount namespace
// of its own with an empty /proc over the real one): SQLite still reaches the files
// through the folder's descriptor, and nothing is made at the old path.
TEST(RestoreTest, AFolderMovedDuringARestoreWithoutProcIsNeverMadeAnew) {
  const auto ran = test::in_a_mount_namespace(true, [] { expect_a_folder_moved_during_a_restore_never_made_anew(); });
  if (ran == test::InNamespace::Unavailable) GTEST_SKIP() << "no mount namespace of our own here";
  EXPECT_EQ(ran, test::InNamespace::Passed);
}

}  // namespace
}  // namespace tv
