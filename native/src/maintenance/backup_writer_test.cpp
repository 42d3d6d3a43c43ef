// The backup writer: the file read back with SQLite (tables, the five metadata rows and
// their types), the extension rule, the last-backup time, replacing a target by rename,
// and what a failure at each file step leaves at the target.
#include "maintenance/backup_writer.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "maintenance/backup_format.h"
#include "maintenance/backup_test_files.h"
#include "maintenance/failing_file_operations.h"
#include "maintenance/backup_connection.h"
#include "maintenance/own_temporaries.h"
#include "maintenance/test_users.h"

namespace tv {

namespace {

namespace fs = std::filesystem;

using test::names_in;

class BackupWriterTest : public test::BackupFolderTest {};

TEST_F(BackupWriterTest, TheFileIsACompleteDatabaseWithFiveTextMetadataRowsInOrder) {
  const WrittenBackup written = write_backup();
  EXPECT_EQ(written.file_name, "backup.tvb");
  EXPECT_EQ(names_in(outside_.path()), std::vector<std::string>{"backup.tvb"});  // no temporary file left

  Connection db = test::open_plain(backup_path());
  auto rows = db.prepare("SELECT key, value, typeof(value) FROM backup_metadata ORDER BY rowid");
  ASSERT_TRUE(rows.has_value());
  std::vector<std::string> seen;
  while (rows->step().value_or(false)) {
    seen.push_back(*rows->column_text(0) + "=" + *rows->column_text(1) + ":" + *rows->column_text(2));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "app_identifier=com.torvanelis.quamo:text",
                      "backup_format_version=1:text",
                      "app_version=1.0.0:text",
                      "created_at=" + written.created_at + ":text",
                      "schema_version=5:text",
                  }));
  EXPECT_EQ(test::query_text(backup_path(),
                             "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                             "WHERE type = 'table' ORDER BY name)"),
            "app_settings,audit_logs,backup_metadata,choice_options,sample_data_runs,schema_migrations,"
            "security_settings,sqlite_sequence,staff_members,support_records,users");
  EXPECT_EQ(test::query_text(backup_path(), "SELECT group_concat(display_name, ',') FROM staff_members"), "山田,佐藤");
  EXPECT_EQ(written.created_at.size(), 19u);
  // A safety copy does not count as a backup.
  EXPECT_EQ(test::query_text(live(), "SELECT value FROM app_settings WHERE key = 'last_backup_at'"), "<none>");
}

TEST_F(BackupWriterTest, TheLastBackupTimeIsStoredOnlyAfterTheFileAndNotInIt) {
  auto first = write_backup_file(data_, outside_ / "first.tvb", "1.0.0", true);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(test::query_text(live(), "SELECT value FROM app_settings WHERE key = 'last_backup_at'"), first->created_at);
  EXPECT_EQ(test::query_text(outside_ / "first.tvb", "SELECT value FROM app_settings WHERE key = 'last_backup_at'"),
            "<none>");
  auto second = write_backup_file(data_, outside_ / "second.tvb", "1.0.0", true);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(test::query_text(outside_ / "second.tvb", "SELECT value FROM app_settings WHERE key = 'last_backup_at'"),
            first->created_at);
}

// A live file that holds statistics all the same (an outside tool ran ANALYZE on it) gives
// a backup without them, which the inspection selects: a restore refuses any.
TEST_F(BackupWriterTest, StatisticsOfTheLiveFileStayOutOfTheBackup) {
  test::run_sql_unguarded(live(), "ANALYZE; CREATE TABLE \"SQLITE_STAT9\" (who TEXT); INSERT INTO sqlite_stat9 VALUES ('x')");
  ASSERT_EQ(test::query_text(live(), "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'sqlite_stat%'"), "2");
  write_backup();
  EXPECT_EQ(test::query_text(backup_path(), "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'sqlite_stat%'"), "0");
  auto inspected = test::inspect_file(backup_path());
  EXPECT_TRUE(inspected.has_value()) << (inspected ? "" : inspected.error().message);
  EXPECT_EQ(test::query_text(live(), "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'sqlite_stat%'"), "2");
}

TEST_F(BackupWriterTest, AnEmptyMigrationTableGivesSchemaVersionZero) {
  test::run_sql(live(), "DELETE FROM schema_migrations");
  write_backup();
  EXPECT_EQ(test::query_text(backup_path(), "SELECT value FROM backup_metadata WHERE key = 'schema_version'"), "0");
}

TEST(BackupExtensionTest, TheExtensionBecomesTvbInAnyLetterCaseTheUserChose) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/d/a.txt", "/d/a.tvb"},   {"/d/a.b.c", "/d/a.b.tvb"},       {"/d/a", "/d/a.tvb"},
      {"/d/a.tvbx", "/d/a.tvb"},  {"/d/a.TvB", "/d/a.TvB"},         {"/d/a.TVB", "/d/a.TVB"},
      {"/d/a.", "/d/a.tvb"},      {"/d/.hidden", "/d/.hidden.tvb"}, {"/d/", "/d/"},
      {"/d/x.tv", "/d/x.tvb"},
  };
  for (const auto& [given, expected] : cases) {
    EXPECT_EQ(force_backup_extension(given).string(), expected) << given;
  }
}

TEST_F(BackupWriterTest, TheWrittenNameIsTheNameAfterTheExtensionRule) {
  EXPECT_EQ(write_backup(outside_ / "x.TVB").file_name, "x.TVB");
  EXPECT_EQ(write_backup(outside_ / "y.txt").file_name, "y.tvb");
  EXPECT_EQ(write_backup(outside_ / "new" / "folder" / "z").file_name, "z.tvb");
  EXPECT_TRUE(fs::exists(outside_ / "x.TVB"));
  EXPECT_TRUE(fs::exists(outside_ / "y.tvb"));
  EXPECT_FALSE(fs::exists(outside_ / "y.txt"));
  EXPECT_TRUE(fs::exists(outside_ / "new" / "folder" / "z.tvb"));
}

TEST_F(BackupWriterTest, TargetsThatAreNotAbsoluteFileNamesAreRefused) {
  for (const char* target : {"relative.tvb", "/", "/d/..", "file:x.tvb"}) {
    auto written = write_backup_file(data_, target, "1.0.0", false);
    ASSERT_FALSE(written.has_value()) << target;
    EXPECT_EQ(written.error().kind, BackupError::Kind::Invalid);
    EXPECT_EQ(written.error().message, "バックアップの保存先を確認してください。");
  }
  const std::string temp = own_temporary_name(kBackupTempPrefix, "b.tvb");
  EXPECT_TRUE(temp.starts_with(".backup_tmp_"));
  EXPECT_TRUE(temp.ends_with("_b.tvb"));
}

TEST_F(BackupWriterTest, AnExistingTargetIsReplacedAndSomebodyElsesTemporaryFileStays) {
  { std::ofstream(backup_path()) << "old contents"; }
  // Another call of this running process, beside the same target.
  const fs::path temp = outside_ / own_temporary_name(kBackupTempPrefix, "backup.tvb");
  { std::ofstream(temp) << "another call's copy"; }
  write_backup();
  EXPECT_EQ(test::query_text(backup_path(), "SELECT value FROM backup_metadata WHERE key = 'app_identifier'"),
            "com.torvanelis.quamo");
  EXPECT_EQ(test::file_bytes(temp), "another call's copy");
}

TEST_F(BackupWriterTest, EveryCallGetsATemporaryNameOfItsOwn) {
  const std::string first = own_temporary_name(kBackupTempPrefix, "b.tvb");
  const std::string second = own_temporary_name(kBackupTempPrefix, "b.tvb");
  EXPECT_NE(first, second);
  EXPECT_NE(first.find("_" + std::to_string(::getpid()) + "_"), std::string::npos);
}

// A temporary name that is taken is never removed or written; the write takes the next
// (on a file system without unnamed files, where the copy is made under a name).
TEST_F(BackupWriterTest, ATakenTemporaryNameIsLeftAloneAndAnotherTried) {
  test::FailingFileOperations recorder;
  recorder.fail_every("create_unnamed_file", std::errc::operation_not_supported);
  ASSERT_TRUE(write_backup_file(data_, backup_path(), "1.0.0", false, ExistingTarget::Replace, recorder));
  const auto& steps = recorder.names();
  const int create_step = static_cast<int>(std::find(steps.begin(), steps.end(), "create_new_file") - steps.begin()) + 1;
  ASSERT_LE(create_step, static_cast<int>(steps.size()));

  test::FailingFileOperations files;
  files.fail_every("create_unnamed_file", std::errc::operation_not_supported);
  files.fail_at(create_step, std::errc::file_exists);
  ASSERT_TRUE(write_backup_file(data_, backup_path(), "1.0.0", false, ExistingTarget::Replace, files).has_value());
  EXPECT_EQ(std::count(files.names().begin(), files.names().end(), "create_new_file"), 2);
  EXPECT_EQ(std::count(files.names().begin(), files.names().end(), "remove_file"), 0);
  EXPECT_EQ(test::query_text(backup_path(), "PRAGMA integrity_check"), "ok");
}

// Two writes to one target, the second run whole at each file step of the first: both
// succeed, neither touches the other's copy, and the target always ends up a whole
// backup of our own, never an empty or foreign file; no temporary file stays.
TEST_F(BackupWriterTest, ASecondWriteAtAnyStepOfTheFirstLeavesAWholeBackup) {
  for (int step = 1;; ++step) {
    test::FailingFileOperations files;
    bool interleaved = false;
    files.before_each([&](int number, const std::string&) {
      if (number != step) return;
      interleaved = true;
      auto second = write_backup_file(data_, backup_path(), "1.0.0", false);
      EXPECT_TRUE(second.has_value()) << "step " << number;
    });
    auto first = write_backup_file(data_, backup_path(), "1.0.0", false, ExistingTarget::Replace, files);
    if (!interleaved) break;
    EXPECT_TRUE(first.has_value()) << "step " << step << " " << files.names()[step - 1];
    EXPECT_EQ(test::query_text(backup_path(), "PRAGMA integrity_check"), "ok") << step;
    EXPECT_EQ(test::query_text(backup_path(), "SELECT COUNT(*) FROM staff_members"), "2") << step;
    EXPECT_EQ(test::query_text(backup_path(), "SELECT value FROM backup_metadata WHERE key = 'app_identifier'"),
              "com.torvanelis.quamo")
        << step;
    EXPECT_EQ(names_in(outside_.path()), std::vector<std::string>{"backup.tvb"}) << step;
  }
}

// The copy must hold the backup's tables once its metadata is written: an empty or
// foreign database is never passed on as a backup.
TEST_F(BackupWriterTest, TheMetadataStepRefusesAnEmptyOrForeignCopy) {
  Connection empty_live = test::open_plain(outside_ / "empty-live.sqlite3");
  const fs::path empty_copy = outside_ / "empty-copy.tvb";
  auto empty = vacuum_into_backup(empty_live, empty_copy, "1.0.0", "2026-01-01 00:00:00", 5,
                                  BackupCopy::Kept);
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().kind, BackupError::Kind::Database);

  test::run_sql(outside_ / "foreign.sqlite3", "CREATE TABLE notes (x)");
  Connection foreign_live = test::open_plain(outside_ / "foreign.sqlite3");
  auto foreign = vacuum_into_backup(foreign_live, outside_ / "foreign-copy.tvb", "1.0.0", "2026-01-01 00:00:00", 5,
                                  BackupCopy::Kept);
  ASSERT_FALSE(foreign.has_value());
  EXPECT_EQ(foreign.error().kind, BackupError::Kind::Database);
}

TEST_F(BackupWriterTest, ADirectoryOrAKeptFileAtTheTargetFailsAfterTheCopyAndStaysAsItWas) {
  fs::create_directory(outside_ / "dir.tvb");
  auto onto_folder = write_backup_file(data_, outside_ / "dir.tvb", "1.0.0", true);
  ASSERT_FALSE(onto_folder.has_value());
  EXPECT_EQ(onto_folder.error().kind, BackupError::Kind::Io);
  EXPECT_TRUE(fs::is_directory(outside_ / "dir.tvb"));
  EXPECT_EQ(names_in(outside_.path()), std::vector<std::string>{"dir.tvb"});  // the copy is given up
  EXPECT_EQ(test::query_text(live(), "SELECT value FROM app_settings WHERE key = 'last_backup_at'"), "<none>");

  { std::ofstream(outside_ / "kept.tvb") << "earlier safety copy"; }
  auto kept = write_backup_file(data_, outside_ / "kept.tvb", "1.0.0", false, ExistingTarget::Keep);
  ASSERT_FALSE(kept.has_value());
  EXPECT_EQ(kept.error().kind, BackupError::Kind::Io);
  EXPECT_EQ(test::file_bytes(outside_ / "kept.tvb"), "earlier safety copy");
}

// Whatever file step fails, an older file at the target is either untouched or replaced
// by a whole new backup; never damaged, never removed.
TEST_F(BackupWriterTest, AFailureAtAnyFileStepLeavesTheOlderTargetWhole) {
  write_backup();
  for (int step = 1;; ++step) {
    const std::string older = test::file_bytes(backup_path());
    test::FailingFileOperations files;
    files.fail_at(step);
    auto written = write_backup_file(data_, backup_path(), "1.0.0", false, ExistingTarget::Replace, files);
    if (!files.fired()) {
      EXPECT_TRUE(written.has_value());
      break;
    }
    ASSERT_TRUE(fs::exists(backup_path())) << "step " << step << " " << files.names().back();
    // Nothing of the failed write stays beside the target.
    EXPECT_EQ(names_in(outside_.path()), std::vector<std::string>{"backup.tvb"}) << files.names().back();
    if (written.has_value()) continue;
    EXPECT_EQ(written.error().kind, BackupError::Kind::Io) << files.names().back();
    const std::string now = test::file_bytes(backup_path());
    if (now != older) {
      // Only the folder flush comes after the rename: then the new file is whole.
      EXPECT_EQ(files.names().back(), "flush_folder");
      EXPECT_EQ(test::query_text(backup_path(), "PRAGMA integrity_check"), "ok");
    }
  }
}

// A backup over an earlier one with a second name is copied into it in place: whatever
// file step fails (a full disk at each), the earlier backup stays byte for byte, or the
// new one is whole, or a whole new backup stands beside it; the next write tidies up.
TEST_F(BackupWriterTest, ABackupOverAHardLinkedOneLeavesABackupWholeWhateverFails) {
  write_backup();
  fs::create_hard_link(backup_path(), outside_ / "second-name.tvb");
  const std::vector<std::string> clean{"backup.tvb", "second-name.tvb"};
  for (int step = 1;; ++step) {
    const std::string older = test::file_bytes(backup_path());
    test::FailingFileOperations files;
    files.fail_at(step, std::errc::no_space_on_device);
    auto written = write_backup_file(data_, backup_path(), "1.0.0", false, ExistingTarget::Replace, files);
    if (!files.fired()) {
      ASSERT_TRUE(written.has_value());
      break;
    }
    const std::string trace = "step " + std::to_string(step) + " " + files.names().back();
    const std::string now = test::file_bytes(backup_path());
    EXPECT_EQ(test::file_bytes(outside_ / "second-name.tvb"), now) << trace;
    bool whole_beside = false;
    for (const std::string& name : names_in(outside_.path())) {
      if (!name.starts_with(kWholeCopyPrefix)) continue;
      EXPECT_EQ(test::query_text(outside_ / name, "PRAGMA integrity_check"), "ok") << trace;
      whole_beside = true;
    }
    if (now != older && !whole_beside) {
      EXPECT_EQ(test::query_text(backup_path(), "PRAGMA integrity_check"), "ok") << trace;
    }
    ASSERT_TRUE(write_backup_file(data_, backup_path(), "1.0.0", false).has_value()) << trace;
    EXPECT_EQ(names_in(outside_.path()), clean) << trace;
  }
}

// A data folder moved away while the backup is placed: the file stands whole at its
// name, the time is not stored (the reply is a failure), and the moved folder keeps its
// old time and no journal.
TEST_F(BackupWriterTest, ADataFolderMovedWhileTheBackupIsPlacedKeepsTheOldTime) {
  test::HeldDataFolder held(data_);
  const fs::path moved = root_.path() / "moved";
  test::FailingFileOperations files;
  bool moved_away = false;
  files.before_each([&](int, const std::string& name) {
    if (moved_away || !(name.starts_with("rename") || name == "hard_link" || name == "name_unnamed_file")) return;
    fs::rename(data_, moved);
    moved_away = true;
  });
  auto written = write_backup_file(held.source(), backup_path(), "1.0.0", true, ExistingTarget::Replace, files);
  ASSERT_TRUE(moved_away) << "no placing step among " << files.names().size() << " steps";
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().kind, BackupError::Kind::Database);
  EXPECT_EQ(test::query_text(backup_path(), "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(test::query_text(moved / kDatabaseFileName, "SELECT value FROM app_settings WHERE key = 'last_backup_at'"),
            "<none>");
  EXPECT_EQ(names_in(moved), std::vector<std::string>{std::string(kDatabaseFileName)});
  EXPECT_FALSE(fs::exists(data_));
}

// SQLite reaches the copy through its descriptor alone: a file put at the copy's journal
// name (as another user may in a shared folder) is never opened, a failed write removes
// its own copy and leaves that file, which is not ours, where it is.
TEST_F(BackupWriterTest, AFailedWriteRemovesItsCopyAndLeavesWhatOthersPutBesideIt) {
  test::FailingFileOperations files;
  files.fail_every("create_unnamed_file", std::errc::operation_not_supported);
  files.before_each([&](int, const std::string& name) {
    if (name != "flush_open_file") return;
    for (const auto& entry : fs::directory_iterator(outside_.path())) {
      if (entry.path().filename().string().starts_with(".backup_tmp_")) {
        std::ofstream(entry.path().string() + "-journal") << "somebody else's";
        files.fail_at(files.steps());
        return;
      }
    }
  });
  auto written = write_backup_file(data_, backup_path(), "1.0.0", false, ExistingTarget::Replace, files);
  ASSERT_FALSE(written.has_value());
  EXPECT_TRUE(files.fired());
  const auto left = names_in(outside_.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].ends_with("-journal"));
  EXPECT_EQ(test::file_bytes(outside_ / left[0]), "somebody else's");
}

// On a file system with neither RENAME_NOREPLACE nor hard links, a backup under a name
// that must stay free is still saved; a file already there is still kept.
TEST_F(BackupWriterTest, ANameThatMustStayFreeIsSavedWithoutNoReplaceOrHardLinks) {
  test::FailingFileOperations files;
  files.fail_every("rename_no_replace", std::errc::invalid_argument);
  files.fail_every("hard_link", std::errc::operation_not_permitted);
  auto written = write_backup_file(data_, outside_ / "x.txt", "1.0.0", false, ExistingTarget::Keep, files);
  ASSERT_TRUE(written.has_value()) << written.error().message;
  EXPECT_EQ(written->file_name, "x.tvb");
  EXPECT_EQ(test::query_text(outside_ / "x.tvb", "PRAGMA integrity_check"), "ok");

  auto kept = write_backup_file(data_, outside_ / "x.tvb", "1.0.0", false, ExistingTarget::Keep, files);
  ASSERT_FALSE(kept.has_value());
  EXPECT_EQ(kept.error().kind, BackupError::Kind::Io);
  EXPECT_EQ(names_in(outside_.path()), std::vector<std::string>{"x.tvb"});
}

// A backup chosen onto a link is written into the file the link leads to, which keeps
// its mode; the link stays a link and the reply names the chosen file.
TEST_F(BackupWriterTest, ALinkAtTheTargetIsWrittenThroughAndTheModeKept) {
  fs::create_directory(outside_ / "real");
  { std::ofstream(outside_ / "real" / "old.tvb") << "older"; }
  fs::permissions(outside_ / "real" / "old.tvb", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("real/old.tvb", outside_ / "chosen.tvb");
  const WrittenBackup written = write_backup(outside_ / "chosen.tvb");
  EXPECT_EQ(written.file_name, "chosen.tvb");
  EXPECT_TRUE(fs::is_symlink(outside_ / "chosen.tvb"));
  EXPECT_EQ(test::query_text(outside_ / "real" / "old.tvb", "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(fs::status(outside_ / "real" / "old.tvb").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(names_in(outside_ / "real"), std::vector<std::string>{"old.tvb"});
}

// Another account in a shared folder: "nobody" when the tests run as root, else a
// process of this same user. It watches `folder` and puts a pipe at the journal name of
// every copy it sees the moment it appears and, with `swap`, renames the copy away and
// puts a pipe at its own name. Runs until killed.
pid_t start_pipe_placer(const fs::path& folder, bool swap) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(test::kNobody) != 0 || ::setuid(test::kNobody) != 0)) {
    ::_exit(1);
  }
  for (;;) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) continue;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (!name.starts_with(".backup_tmp_") || name.ends_with("-journal") || name.ends_with(".stolen")) continue;
      const std::string path = (folder / name).string();
      ::mkfifo((path + "-journal").c_str(), 0666);
      if (swap && ::rename(path.c_str(), (path + ".stolen").c_str()) == 0) ::mkfifo(path.c_str(), 0666);
    }
    ::closedir(dir);
  }
}

// Pipes put at the copy's names, in a sticky shared folder (as /tmp) and in a group
// folder without the sticky bit where the copy's own name can be swapped: every backup
// answers, a record save meanwhile succeeds, and no copy of the records stays under a
// name that is not the target (a copy swapped away is emptied), and a backup answered
// as written is a whole one.
TEST_F(BackupWriterTest, PipesPutAtTheCopysNamesHoldNeitherTheBackupNorTheSaves) {
  test::TempFolder base;
  fs::permissions(base.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  int saves = 0;
  for (const bool sticky : {true, false}) {
    for (const bool unnamed : {true, false}) {
      SCOPED_TRACE(std::string(sticky ? "sticky folder" : "group folder") + (unnamed ? ", unnamed copy" : ", named copy"));
      const fs::path shared = base / (std::string(sticky ? "sticky" : "group") + (unnamed ? "-unnamed" : "-named"));
      fs::create_directory(shared);
      if (::geteuid() == 0 && !sticky) {
        ASSERT_EQ(::chown(shared.c_str(), 0, test::kNobody), 0);
      }
      ASSERT_EQ(::chmod(shared.c_str(), sticky ? 01777 : 02775), 0);
      const pid_t placer = start_pipe_placer(shared, !sticky);
      for (int round = 0; round < 5; ++round) {
        const pid_t backup = ::fork();
        if (backup == 0) {
          test::FailingFileOperations files;
          if (!unnamed) files.fail_every("create_unnamed_file", std::errc::operation_not_supported);
          auto written = write_backup_file(data_, shared / "backup.tvb", "1.0.0", false, ExistingTarget::Replace, files);
          ::_exit(written ? 0 : 3);
        }
        // Record saves go on while the backup runs, each within its busy timeout.
        int status = 0;
        pid_t ended = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((ended = ::waitpid(backup, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until) {
          auto db = open_guarded_file(live(), backup_read_write_flags());
          ASSERT_TRUE(db.has_value());
          auto saved = db->exec("INSERT INTO staff_members (staff_code, display_name, sort_order) VALUES "
                                "('STAFF-9" + std::to_string(saves++) + "', '保存', 9)");
          EXPECT_TRUE(saved.has_value()) << "a save while the backup ran: " << (saved ? "" : saved.error().detail);
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (ended == 0) {
          ::kill(backup, SIGKILL);
          ::waitpid(backup, &status, 0);
          ADD_FAILURE() << "the backup did not answer within a minute";
        }
        ASSERT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3));
        // A backup answered as written is a whole one.
        if (WEXITSTATUS(status) == 0) {
          EXPECT_EQ(test::query_text(shared / "backup.tvb", "PRAGMA integrity_check"), "ok") << "round " << round;
        }
      }
      ::kill(placer, SIGKILL);
      ::waitpid(placer, nullptr, 0);
      EXPECT_GT(saves, 0);
      for (const auto& entry : fs::directory_iterator(shared)) {
        if (entry.path().filename() == "backup.tvb" || !entry.is_regular_file()) continue;
        EXPECT_EQ(entry.file_size(), 0u) << "a copy left under " << entry.path().filename();
      }
    }
  }
}

}  // namespace
}  // namespace tv
