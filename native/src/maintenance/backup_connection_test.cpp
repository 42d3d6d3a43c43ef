// The connections of the backup code are guarded: defensive on, schema untrusted, and a
// connection to the live file holds the live-file gate while it is open.
#include "maintenance/backup_connection.h"
#include "maintenance/backup_connection_internal.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "maintenance/backup_test_files.h"
#include "store/live_file_gate.h"

namespace tv {

namespace {

int setting(Connection& db, int option) {
  int value = -1;
  sqlite3_db_config(db.handle(), option, -1, &value);
  return value;
}

class BackupConnectionTest : public test::BackupFolderTest {};

TEST_F(BackupConnectionTest, EveryConnectionIsDefensiveAndDistrustsTheSchema) {
  write_backup();
  auto read_only = open_file_read_only(backup_path());
  auto live_file = open_live_file(data_);
  ASSERT_TRUE(read_only.has_value());
  ASSERT_TRUE(live_file.has_value());
  EXPECT_EQ(open_live_file_leases(data_), 1);
  for (Connection* db : {&*read_only, &*live_file}) {
    EXPECT_EQ(setting(*db, SQLITE_DBCONFIG_DEFENSIVE), 1);
    EXPECT_EQ(setting(*db, SQLITE_DBCONFIG_TRUSTED_SCHEMA), 0);
  }
  // Defensive: the schema table cannot be written even with writable_schema asked for.
  EXPECT_FALSE(live_file->exec("PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = sql").has_value());
  EXPECT_FALSE(read_only->exec("CREATE TABLE x (y)").has_value());
  live_file = std::unexpected(DatabaseError{});
  EXPECT_EQ(open_live_file_leases(data_), 0);
}

// Every byte that could mean something in a "file:" name is percent-encoded, so a path
// with "?", "#", "%" or blanks opens the file it names and never adds a parameter.
TEST_F(BackupConnectionTest, TheImmutableNameEncodesEveryByteThatCouldMeanSomething) {
  EXPECT_EQ(immutable_file_uri("/a b/c?mode=rwc#x%41.tvb"), "file:///a%20b/c%3Fmode%3Drwc%23x%2541.tvb?immutable=1");
  EXPECT_EQ(immutable_file_uri("//host/share.tvb"), "file:////host/share.tvb?immutable=1");
  EXPECT_EQ(immutable_file_uri("/日.tvb"), "file:///%E6%97%A5.tvb?immutable=1");
  EXPECT_EQ(immutable_file_uri("/\xff.tvb"), "file:///%FF.tvb?immutable=1");

  write_backup();
  const std::filesystem::path odd = outside_ / "a b?mode=rwc&vfs=x#1%2.tvb";
  std::filesystem::copy_file(backup_path(), odd);
  auto db = open_file_read_only(odd);
  ASSERT_TRUE(db.has_value()) << db.error().detail;
  EXPECT_TRUE(db->exec("SELECT COUNT(*) FROM users").has_value());
  EXPECT_FALSE(open_file_read_only(outside_ / "missing.tvb").has_value());
  EXPECT_FALSE(std::filesystem::exists(outside_ / "missing.tvb"));
}

}  // namespace
}  // namespace tv
