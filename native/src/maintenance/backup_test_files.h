// Helpers for the tests of backups and restores: a data folder with a live database and
// a few staff members, a backup written from it, SQL run on any file (opened plainly,
// so a test can plant what a crafted file would hold); the bytes of a file are
// test_folder.h's file_bytes.
// Header-only; for tests alone.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "maintenance/backup_inspection.h"
#include "maintenance/backup_writer.h"
#include "store/database.h"
#include "store/test_folder.h"

namespace tv::test {

// A plain read-write connection to `file`, with none of the guards of the backup code.
inline Connection open_plain(const std::filesystem::path& file) {
  auto db = Connection::open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(db.has_value()) << (db ? "" : db.error().detail);
  return std::move(*db);
}

// Runs a batch on `file` that must succeed.
inline void run_sql(const std::filesystem::path& file, std::string_view sql) {
  Connection db = open_plain(file);
  auto done = db.exec(sql);
  ASSERT_TRUE(done.has_value()) << done.error().detail << " in " << sql;
}

// Runs a batch on `file` with SQLite's defensive setting lifted and the schema table
// writable, so that a test can plant what only a hand-edited file holds: a changed table
// definition, a row that breaks a CHECK (with PRAGMA ignore_check_constraints) or a
// foreign key (with PRAGMA foreign_keys = OFF).
inline void run_sql_unguarded(const std::filesystem::path& file, std::string_view sql) {
  Connection db = open_plain(file);
  ASSERT_EQ(sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr), SQLITE_OK);
  auto done = db.exec("PRAGMA writable_schema = ON; " + std::string(sql));
  ASSERT_TRUE(done.has_value()) << done.error().detail << " in " << sql;
}

// Overwrites the bytes of `file` from `offset` on with `bytes`.
inline void patch_file(const std::filesystem::path& file, std::size_t offset, std::string_view bytes) {
  std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
  stream.seekp(static_cast<std::streamoff>(offset));
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(stream.good()) << file;
}

// The first column of the first row as text; "<none>" when there is no row, "<null>"
// for NULL; integers are given as their decimal text.
inline std::string query_text(const std::filesystem::path& file, std::string_view sql) {
  Connection db = open_plain(file);
  auto statement = db.prepare(sql);
  if (!statement) return "<error: " + statement.error().detail + ">";
  auto row = statement->step();
  if (!row || !*row) return "<none>";
  if (statement->column_is_null(0)) return "<null>";
  if (auto text = statement->column_text(0)) return *text;
  if (auto number = statement->column_int64(0)) return std::to_string(*number);
  return "<other>";
}

// The whole inspection of `file`, its private copy made in a data folder of its own that
// goes with the call.
inline std::expected<BackupInfo, BackupError> inspect_file(const std::filesystem::path& file,
                                                           FileOperations& files = system_file_operations()) {
  TempFolder scratch;
  return inspect_backup_file(data_folder_at(scratch.path()), file, files);
}

// A data folder whose live database holds the staff members 山田 (id 1) and 佐藤 (id 2)
// and one user (U-0001, the code counter past it as the register leaves it), with a
// backup of it written at `backup_path()` unless a test says not.
class BackupFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(initialize_database_at(data_).has_value());
    run_sql(live(),
            "INSERT INTO staff_members (staff_code, display_name, sort_order) VALUES "
            "('STAFF-001', '山田', 1), ('STAFF-002', '佐藤', 2);"
            "INSERT INTO users (user_code, display_name, status) VALUES ('U-0001', 'さくら', 'active');"
            "UPDATE app_settings SET value = '2' WHERE key = 'next_user_number';");
  }

  std::filesystem::path live() const { return data_ / kDatabaseFileName; }
  std::filesystem::path backup_path() const { return outside_.path() / "backup.tvb"; }

  // Writes a backup of the live database to `target` (default: backup_path()).
  WrittenBackup write_backup(std::filesystem::path target = {}) {
    if (target.empty()) target = backup_path();
    auto written = write_backup_file(data_, target, "1.0.0", false);
    EXPECT_TRUE(written.has_value()) << (written ? "" : written.error().database.detail + written.error().message);
    return written.value_or(WrittenBackup{});
  }

  // A copy of the backup at backup_path(), named `name` beside it, with `sql` run on it
  // with the guards lifted (run_sql_unguarded), so that it may also rewrite the texts of
  // sqlite_master as a hand-made file holds them.
  std::filesystem::path altered(const std::string& name, std::string_view sql) {
    const std::filesystem::path path = outside_.path() / name;
    std::filesystem::copy_file(backup_path(), path);
    run_sql_unguarded(path, sql);
    return path;
  }

  TempFolder root_;
  std::filesystem::path data_ = root_.path() / "data";
  TempFolder outside_;
  DataFolderSource data_folder_ = data_folder_at(data_);
};

}  // namespace tv::test
