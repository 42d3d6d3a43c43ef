// The four backup commands through the dispatcher: gates before any dialog, the save
// dialog's filter and default name, the written file and its audit entry, the backup
// status, the open dialog and its one-time token, and the restore with what it does to
// the current operator. Failures come back as {code, message} with the developer-log
// lines of the mapping.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <regex>
#include <string>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/test_clock.h"
#include "maintenance/backup_inspection.h"
#include "maintenance/backup_restore.h"
#include "maintenance/backup_selection.h"
#include "maintenance/chosen_target.h"
#include "maintenance/failing_file_operations.h"
#include "maintenance/backup_test_files.h"
#include "maintenance/backup_writer.h"
#include "commands/csv_file.h"
#include "maintenance/test_users.h"
#include "store/database.h"
#include "store/test_folder.h"
#include "commands/command_test.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kNotValid = "このファイルはトルバネルの有効なバックアップではありません。";

class BackupCommandsTest : public test::CommandTest {
 protected:
  BackupCommandsTest() : CommandTest("data") {}

  void SetUp() override {
    (void)pending_backup_selection().take();  // the slot is process-wide
    ASSERT_TRUE(setup_password().ok);
    ASSERT_TRUE(create_initial_staff().ok);
  }
  void TearDown() override { (void)pending_backup_selection().take(); }


  // Saves a backup at `path` through the command.
  json create_at(const fs::path& path) {
    dialogs_.answers.push_back(DialogAnswer::path(path.string()));
    return value("create_backup");
  }
  // Picks `path` in the open dialog a millisecond after the last pick, so that each call
  // gets a token of its own.
  CommandOutcome inspect(const fs::path& path) {
    clock_.advance(std::chrono::milliseconds(1));
    dialogs_.answers.push_back(DialogAnswer::path(path.string()));
    return call("inspect_backup");
  }
  std::string token_of(const fs::path& path) {
    CommandOutcome outcome = inspect(path);
    EXPECT_TRUE(outcome.ok) << outcome.json;
    return json::parse(outcome.json).value("token", "");
  }

  void expect_flipped_links_never_reach_the_data_folder();

  // A data folder with more folders a user made than the refusal's walk reaches, both
  // before and after the safety folder (so that it lies past the walk's bound whether the
  // file system lists in the order of making or its reverse), and a safety copy made by a
  // restore in it: that copy's path.
  fs::path crowd_a_safety_copy() {
    add_a_record();
    const fs::path backup = outside_ / "b.tvb";
    create_at(backup);
    const auto make_folders = [&](const std::string& prefix) {
      for (std::size_t i = 0; i <= kDataFolderFolders; ++i) fs::create_directory(data_ / (prefix + std::to_string(i)));
    };
    make_folders("before-");
    fs::create_directory(data_ / "restore-backups");
    const json restored = value("restore_backup", {{"token", token_of(backup)}});
    make_folders("after-");
    return data_ / "restore-backups" / restored["autoBackupFileName"].get<std::string>();
  }
  CommandOutcome export_to(const fs::path& path) {
    dialogs_.answers.push_back(DialogAnswer::path(path.string()));
    return call("export_support_records_csv", {{"filters", json::object()}});
  }

  // One support record in the live file, for the exports.
  void add_a_record() {
    test::run_sql(data_ / kDatabaseFileName,
                  "INSERT INTO users (user_code, display_name, status) VALUES ('U-0001', 'さくら', 'active');"
                  "UPDATE app_settings SET value = '2' WHERE key = 'next_user_number';"
                  "INSERT INTO support_records (user_id, record_date, attendance_code, attendance_label,"
                  " condition_code, condition_label, mood_code, mood_label, staff_id, staff_name_snapshot,"
                  " is_archived, created_at, updated_at) VALUES (1, '2026-07-15', 'present', '出席', 'c', '良好',"
                  " 'm', '普通', 1, '山田', 0, '2026-07-15 01:00:00.000', '2026-07-15 01:00:00.000')");
  }

  const test::TempFolder& root_ = folder_;
  fs::path outside_ = root_.path() / "saved";
  test::TestClock clock_;
};

TEST_F(BackupCommandsTest, TheGatesRefuseBeforeAnyDialogOpens) {
  ASSERT_TRUE(call("clear_current_operator").ok);
  EXPECT_EQ(error("create_backup")["code"], "OPERATOR_REQUIRED");
  EXPECT_EQ(error("restore_backup", {{"token", "backup-1"}})["code"], "OPERATOR_REQUIRED");
  ASSERT_TRUE(call("lock_app").ok);
  for (const char* name : {"create_backup", "inspect_backup", "get_backup_status"}) {
    EXPECT_EQ(error(name)["code"], "AUTH_REQUIRED") << name;
  }
  EXPECT_TRUE(dialogs_.calls.empty());
  EXPECT_EQ(developer_log(), "");
}

TEST_F(BackupCommandsTest, CreateBackupWritesTheChosenFileRecordsItsTimeAndAuditsIt) {
  EXPECT_EQ(value("get_backup_status")["lastBackupAt"], "");
  const json created = create_at(outside_ / "mine.txt");
  EXPECT_EQ(created["status"], "created");
  EXPECT_EQ(created["fileName"], "mine.tvb");
  EXPECT_TRUE(fs::exists(outside_ / "mine.tvb"));

  ASSERT_EQ(dialogs_.calls.size(), 1u);
  EXPECT_EQ(dialogs_.calls[0].kind, "save");
  EXPECT_EQ(dialogs_.calls[0].filter.name, "トルバネルバックアップ");
  EXPECT_EQ(dialogs_.calls[0].filter.extensions, std::vector<std::string>{"tvb"});
  EXPECT_TRUE(std::regex_match(dialogs_.calls[0].default_name.value_or(""),
                               std::regex("トルバネル_backup_[0-9]{8}_[0-9]{6}\\.tvb")))
      << dialogs_.calls[0].default_name.value_or("<none>");

  const json status = value("get_backup_status");
  EXPECT_EQ(status.dump(), json({{"databaseFolderLabel", "アプリ専用データフォルダ"},
                                 {"databaseFolderPath", data_.string()},
                                 {"lastBackupAt", created["createdAt"]}})
                               .dump());
  const json log = value("list_audit_logs", {{"filters", {{"entityType", "backup"}}}});
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["action"], "backup");
  EXPECT_EQ(log[0]["summary"], "バックアップを作成しました。ファイル名: mine.tvb");
  EXPECT_EQ(log[0]["actorStaffNameSnapshot"], "山田");
  EXPECT_EQ(value("get_audit_log", {{"id", log[0]["id"]}})["afterData"], "{\"ファイル名\":\"mine.tvb\"}");
}

TEST_F(BackupCommandsTest, ADatabaseThatCannotBeInitialisedOpensNoDialog) {
  { std::ofstream(data_ / kDatabaseFileName, std::ios::trunc) << "no database"; }
  const json failed = error("create_backup");
  EXPECT_EQ(failed, json({{"code", "BACKUP_CREATE_FAILED"},
                          {"message", "バックアップを作成できませんでした。保存先と空き容量を確認してください。"}}));
  EXPECT_TRUE(dialogs_.calls.empty());
  EXPECT_NE(developer_log().find("error_code=BACKUP_CREATE_FAILED\toperation=create_backup_init\n"), std::string::npos);
}

// The file is in place and its time recorded before the audit entry is written; an
// operator whose staff row is gone cannot be recorded, and the command says it failed.
// The file is in place, but the reply is a failure: the stored time of the last backup
// stays as it was, so the status and the reply agree.
TEST_F(BackupCommandsTest, AnAuditEntryThatCannotBeWrittenFailsTheCommandButKeepsTheFile) {
  test::run_sql(data_ / kDatabaseFileName, "DELETE FROM staff_members");
  dialogs_.answers.push_back(DialogAnswer::path((outside_ / "kept.tvb").string()));
  EXPECT_EQ(error("create_backup")["code"], "BACKUP_DATABASE_FAILED");
  EXPECT_NE(developer_log().find("error_code=BACKUP_DATABASE_FAILED\toperation=create_backup\n"), std::string::npos);
  ASSERT_TRUE(fs::exists(outside_ / "kept.tvb"));
  EXPECT_TRUE(test::inspect_file(outside_ / "kept.tvb").has_value());
  EXPECT_EQ(value("get_backup_status")["lastBackupAt"],
            test::query_text(outside_ / "kept.tvb", "SELECT value FROM backup_metadata WHERE key = 'created_at'"));
}

TEST_F(BackupCommandsTest, ADismissedOrUnusableSaveDialogWritesNothing) {
  EXPECT_EQ(call("create_backup").json, R"({"status":"cancelled","fileName":null,"createdAt":null})");
  dialogs_.answers.push_back(DialogAnswer::uri("https://example.com/backup.tvb"));
  const json refused = error("create_backup");
  EXPECT_EQ(refused["code"], "BACKUP_DIALOG_PATH_FAILED");
  EXPECT_EQ(refused["message"], "バックアップファイルの保存先または選択ファイルを確認してください。");
  EXPECT_NE(developer_log().find("error_code=BACKUP_DIALOG_PATH_FAILED\toperation=create_backup_path\n"),
            std::string::npos);
  EXPECT_EQ(value("get_backup_status")["lastBackupAt"], "");
  EXPECT_EQ(value("list_audit_logs", {{"filters", {{"entityType", "backup"}}}}).size(), 0u);

  // A local file URL is a usable answer.
  dialogs_.answers.push_back(DialogAnswer::uri("file://" + (outside_ / "via%20url").string()));
  EXPECT_EQ(value("create_backup")["fileName"], "via url.tvb");
}

// The dialog confirms replacing only the name it was given: a name that needed its
// extension added or changed is never allowed to replace what is there under the new
// name. A chosen name that keeps its extension replaces as before.
TEST_F(BackupCommandsTest, AFileUnderTheNameMadeByTheExtensionIsNeverReplaced) {
  fs::create_directories(outside_);
  { std::ofstream(outside_ / "old.tvb") << "the user's older backup"; }
  fs::create_directory(outside_ / "folder.tvb");
  for (const char* answer : {"old", "old.txt", "folder"}) {
    dialogs_.answers.push_back(DialogAnswer::path((outside_ / answer).string()));
    EXPECT_EQ(error("create_backup"), json({{"code", "BACKUP_INVALID"},
                                            {"message", "バックアップの保存先を確認してください。"}}))
        << answer;
  }
  EXPECT_EQ(test::file_bytes(outside_ / "old.tvb"), "the user's older backup");
  EXPECT_TRUE(fs::is_directory(outside_ / "folder.tvb"));
  EXPECT_EQ(std::distance(fs::directory_iterator(outside_), fs::directory_iterator()), 2) << "no temporary file";
  EXPECT_EQ(value("get_backup_status")["lastBackupAt"], "");
  EXPECT_EQ(value("list_audit_logs", {{"filters", {{"entityType", "backup"}}}}).size(), 0u);
  EXPECT_EQ(developer_log(), "");

  EXPECT_EQ(create_at(outside_ / "old.tvb")["fileName"], "old.tvb");
  EXPECT_EQ(test::query_text(outside_ / "old.tvb", "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(create_at(outside_ / "new")["fileName"], "new.tvb");
}

// A backup never lands on the application's own files: the live database chosen itself
// (whose name the extension rule would change), a link to it under a backup's name, its
// journal, the developer log.
TEST_F(BackupCommandsTest, ABackupOntoTheApplicationsOwnFilesIsRefused) {
  fs::create_directories(outside_);
  const fs::path live = data_ / kDatabaseFileName;
  fs::create_symlink(live, outside_ / "link.tvb");
  { std::ofstream(data_ / "developer.log") << ""; }
  const std::string before = test::file_bytes(live);
  for (const fs::path& chosen : {live, outside_ / "link.tvb", fs::path(live.string() + "-journal"),
                                 data_ / "developer.log"}) {
    dialogs_.answers.push_back(DialogAnswer::path(chosen.string()));
    EXPECT_EQ(error("create_backup"), json({{"code", "BACKUP_INVALID"},
                                            {"message", "バックアップの保存先を確認してください。"}}))
        << chosen;
  }
  EXPECT_EQ(test::file_bytes(live), before);
  EXPECT_TRUE(fs::is_symlink(outside_ / "link.tvb"));
  EXPECT_EQ(std::distance(fs::directory_iterator(data_), fs::directory_iterator()), 2) << "nothing beside them";
  EXPECT_EQ(developer_log(), "");
  EXPECT_EQ(value("get_backup_status")["lastBackupAt"], "");
}

// The gate is applied again once the dialog is answered: locked, or without an
// operator, by then, nothing is written, recorded or audited.
TEST_F(BackupCommandsTest, ABackupAnsweredAfterTheAppLockedWritesNothing) {
  dialogs_.while_open = [&] { ASSERT_TRUE(call("clear_current_operator").ok); };
  dialogs_.answers.push_back(DialogAnswer::path((outside_ / "no-operator.tvb").string()));
  EXPECT_EQ(error("create_backup")["code"], "OPERATOR_REQUIRED");

  dialogs_.while_open = [&] { ASSERT_TRUE(call("lock_app").ok); };
  ASSERT_TRUE(call("unlock_app", {{"password", "Correct-Horse-42"}}).ok);
  ASSERT_TRUE(call("set_current_operator", {{"staffId", 1}}).ok);
  dialogs_.answers.push_back(DialogAnswer::path((outside_ / "locked.tvb").string()));
  EXPECT_EQ(error("create_backup"), json({{"code", "AUTH_REQUIRED"}, {"message", "ロックされています。パスワードを入力して解除してください。"}}));

  EXPECT_FALSE(fs::exists(outside_));
  EXPECT_EQ(developer_log(), "");
  dialogs_.while_open = nullptr;
  ASSERT_TRUE(call("unlock_app", {{"password", "Correct-Horse-42"}}).ok);
  ASSERT_TRUE(call("set_current_operator", {{"staffId", 1}}).ok);
  EXPECT_EQ(value("get_backup_status")["lastBackupAt"], "");
  EXPECT_EQ(value("list_audit_logs", {{"filters", {{"entityType", "backup"}}}}).size(), 0u);
}

TEST_F(BackupCommandsTest, EachTokenServesOneAttemptAndTheLatestInspectionWins) {
  create_at(outside_ / "a.tvb");
  create_at(outside_ / "b.tvb");
  EXPECT_EQ(call("inspect_backup").json, R"({"status":"cancelled","token":null,"info":null})");

  const json selected = json::parse(inspect(outside_ / "a.tvb").json);
  EXPECT_EQ(selected["status"], "selected");
  EXPECT_EQ(selected["info"]["fileName"], "a.tvb");
  EXPECT_EQ(selected["info"]["staffCount"], 1);
  EXPECT_EQ(selected["token"], "backup-1800000000001");  // the milliseconds of the inspection
  EXPECT_EQ(dialogs_.calls.back().kind, "open");
  EXPECT_EQ(dialogs_.calls.back().filter.name, "トルバネルバックアップ");

  // A, then B, then A's token: refused, and B's token is gone with it.
  const std::string token_b = token_of(outside_ / "b.tvb");
  EXPECT_EQ(error("restore_backup", {{"token", selected["token"]}})["code"], "BACKUP_SELECTION_NOT_FOUND");
  EXPECT_EQ(error("restore_backup", {{"token", token_b}})["message"], "復元するバックアップをもう一度選択してください。");

  // A token with a trailing blank is another token, and ends the selection too.
  const std::string token = token_of(outside_ / "a.tvb");
  EXPECT_EQ(error("restore_backup", {{"token", token + " "}})["code"], "BACKUP_SELECTION_NOT_FOUND");
  EXPECT_EQ(error("restore_backup", {{"token", token}})["code"], "BACKUP_SELECTION_NOT_FOUND");

  // A cancelled dialog, a refused file and a missing operator leave the selection.
  const std::string kept = token_of(outside_ / "a.tvb");
  EXPECT_TRUE(call("inspect_backup").ok);
  { std::ofstream(outside_ / "text.tvb") << "not a database"; }
  const json refused = json::parse(inspect(outside_ / "text.tvb").json);
  EXPECT_EQ(refused, json({{"code", "BACKUP_DATABASE_FAILED"}, {"message", kNotValid}}));
  EXPECT_EQ(json::parse(inspect(outside_ / "missing.tvb").json)["code"], "BACKUP_IO_FAILED");
  EXPECT_NE(developer_log().find("error_code=BACKUP_IO_FAILED\toperation=inspect_backup\n"), std::string::npos);
  fs::create_directory(outside_ / "folder.tvb");
  EXPECT_EQ(json::parse(inspect(outside_ / "folder.tvb").json), json({{"code", "BACKUP_INVALID"}, {"message", kNotValid}}));
  ASSERT_TRUE(call("clear_current_operator").ok);
  EXPECT_EQ(error("restore_backup", {{"token", kept}})["code"], "OPERATOR_REQUIRED");
  ASSERT_TRUE(call("set_current_operator", {{"staffId", 1}}).ok);
  EXPECT_TRUE(call("restore_backup", {{"token", kept}}).ok);
  EXPECT_EQ(error("restore_backup", {{"token", kept}})["code"], "BACKUP_SELECTION_NOT_FOUND");
}

TEST_F(BackupCommandsTest, RestoreReplacesTheDataAndKeepsOnlyAnOperatorTheRestoredDataKnows) {
  create_at(outside_ / "before.tvb");
  const std::int64_t sato = value("create_staff_member", {{"input", staff_input("佐藤")}})["id"].get<std::int64_t>();
  ASSERT_TRUE(call("set_current_operator", {{"staffId", sato}}).ok);

  const json restored = value("restore_backup", {{"token", token_of(outside_ / "before.tvb")}});
  ASSERT_EQ(restored.size(), 2u);
  EXPECT_EQ(restored["restoredAt"].get<std::string>().size(), 19u);
  EXPECT_TRUE(fs::exists(data_ / "restore-backups" / restored["autoBackupFileName"].get<std::string>()));
  const json after = value("get_auth_state");
  EXPECT_TRUE(after["authenticated"]);
  EXPECT_TRUE(after["currentOperator"].is_null());  // 佐藤 came after the backup
  const json members = value("list_staff_members");
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0]["displayName"], "山田");
  const json log = value("list_audit_logs", {{"filters", json::object()}});
  EXPECT_EQ(log[0]["entityType"], "restore");
  EXPECT_EQ(log[0]["actorStaffNameSnapshot"], "佐藤");
  EXPECT_EQ(log[0]["summary"], "バックアップから復元しました。ファイル名: before.tvb");

  ASSERT_TRUE(call("set_current_operator", {{"staffId", 1}}).ok);
  EXPECT_TRUE(call("restore_backup", {{"token", token_of(outside_ / "before.tvb")}}).ok);
  EXPECT_EQ(value("get_auth_state")["currentOperator"]["staffNameSnapshot"], "山田");
}

// A restore never leaves the office without the password it had: restored data without
// a password hash, whatever its schema version, takes the office's own (hash, algorithm
// and time); a backup that holds a password brings its own. Either way the next unlock
// asks for a password that somebody in the office knows.
TEST_F(BackupCommandsTest, ARestoreNeverLeavesTheOfficeWithoutItsPassword) {
  create_at(outside_ / "own.tvb");  // holds the password set up first
  constexpr const char* kOffice = "New-Secret-77";
  ASSERT_TRUE(call("change_password", {{"input",
                                         {{"currentPassword", test::kTestPassword},
                                          {"newPassword", kOffice},
                                          {"newPasswordConfirmation", kOffice}}}})
                  .ok);
  const json office_state = value("get_auth_state");
  const struct {
    const char* name;
    const char* sql;
    const char* unlocks;
    const char* refused;
  } cases[] = {
      {"its hash deleted", "DELETE FROM security_settings WHERE key = 'password_hash'", kOffice, test::kTestPassword},
      {"every password row deleted", "DELETE FROM security_settings WHERE key LIKE 'password%'", kOffice,
       test::kTestPassword},
      {"an earlier schema without the settings",
       "DROP TABLE audit_logs; DROP TABLE security_settings; DELETE FROM schema_migrations WHERE version > 3;"
       "UPDATE backup_metadata SET value = '3' WHERE key = 'schema_version'",
       kOffice, test::kTestPassword},
      // Last: it gives the office the backup's password.
      {"a password of its own", "", test::kTestPassword, kOffice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path backup = outside_ / (std::string(c.name) + ".tvb");
    fs::copy_file(outside_ / "own.tvb", backup);
    test::run_sql(backup, c.sql);
    ASSERT_TRUE(call("set_current_operator", {{"staffId", 1}}).ok);
    ASSERT_TRUE(call("restore_backup", {{"token", token_of(backup)}}).ok);
    const json restored = value("get_auth_state");
    EXPECT_TRUE(restored["passwordConfigured"]);
    EXPECT_TRUE(restored["authenticated"]) << "the session stays";
    if (std::string_view(c.unlocks) == kOffice) {
      EXPECT_EQ(restored["passwordUpdatedAt"], office_state["passwordUpdatedAt"]);
    }
    ASSERT_TRUE(call("lock_app").ok);
    EXPECT_EQ(error("setup_password", {{"input", {{"password", "Someone-Else-1"}, {"passwordConfirmation", "Someone-Else-1"}}}})["code"],
              "PASSWORD_ALREADY_CONFIGURED");
    EXPECT_EQ(error("unlock_app", {{"password", c.refused}})["code"], "PASSWORD_INVALID");
    EXPECT_TRUE(call("unlock_app", {{"password", c.unlocks}}).ok);
  }
}

TEST_F(BackupCommandsTest, ARestoreThatFailsSaysTheDataIsUnchanged) {
  create_at(outside_ / "gone.tvb");
  const std::string token = token_of(outside_ / "gone.tvb");
  fs::remove(outside_ / "gone.tvb");
  const json failed = error("restore_backup", {{"token", token}});
  EXPECT_EQ(failed, json({{"code", "BACKUP_IO_FAILED"},
                          {"message", "データを復元できませんでした。現在のデータは変更されていません。"}}));
  EXPECT_NE(developer_log().find("error_code=BACKUP_IO_FAILED\toperation=restore_backup\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(data_ / "restore-backups") && !fs::is_empty(data_ / "restore-backups"));
}

// The inspection's own copy cannot be made (the data folder replaced by a file while the
// program runs): no fault of the chosen file, which is never told as no backup.
TEST_F(BackupCommandsTest, AnInspectionWhoseOwnCopyFailsNeverCallsAGoodBackupInvalid) {
  create_at(outside_ / "good.tvb");
  fs::remove_all(data_);
  std::ofstream(data_) << "not a folder";
  const CommandOutcome failed = inspect(outside_ / "good.tvb");
  ASSERT_FALSE(failed.ok) << failed.json;
  const json reply = json::parse(failed.json);
  EXPECT_TRUE(reply["code"] == "BACKUP_IO_FAILED" || reply["code"] == "BACKUP_DATABASE_FAILED") << reply;
  EXPECT_EQ(reply["message"], "データを復元できませんでした。現在のデータは変更されていません。");
}

// Nothing is saved inside the data folder: a safety copy's name, a restore candidate's,
// a new folder under it; directly, through a linked folder, by another spelling and
// through a link at a backup's name. Refused before any copy, nothing made there.
TEST_F(BackupCommandsTest, ABackupInsideTheDataFolderIsRefusedWhateverTheSpelling) {
  fs::create_directories(outside_);
  fs::create_directories(data_ / "restore-backups");
  const fs::path safety = data_ / "restore-backups" / "before_restore_20260101_000000.tvb";
  { std::ofstream(safety) << "the only safety copy"; }
  { std::ofstream(data_ / "developer.log") << ""; }
  fs::create_symlink(data_, outside_ / "data");
  std::vector<fs::path> paths;
  int links = 0;
  for (const std::string name : {"restore-backups/before_restore_20260101_000000.tvb",
                                 "restore_candidate_1700000000000.sqlite3", "new/folder/x.tvb", "x.txt"}) {
    paths.push_back(data_ / name);
    paths.push_back(outside_ / "data" / name);
    paths.push_back(data_ / "restore-backups" / ".." / name);
    const fs::path link = outside_ / ("link" + std::to_string(links++) + ".tvb");
    fs::create_symlink(data_ / name, link);
    paths.push_back(link);
  }
  const auto entries = [](const fs::path& folder) {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
  };
  const auto data_entries = entries(data_);
  for (const fs::path& chosen : paths) {
    dialogs_.answers.push_back(DialogAnswer::path(chosen.string()));
    EXPECT_EQ(error("create_backup"), json({{"code", "BACKUP_INVALID"},
                                            {"message", "バックアップの保存先を確認してください。"}}))
        << chosen;
  }
  EXPECT_EQ(test::file_bytes(safety), "the only safety copy");
  EXPECT_EQ(entries(data_), data_entries);
  EXPECT_EQ(entries(data_ / "restore-backups"), 1);
  EXPECT_EQ(developer_log(), "");
  EXPECT_EQ(value("get_backup_status")["lastBackupAt"], "");
}

// Where the backup lands is what is judged: the data folder itself (or a link to it)
// chosen becomes "data.tvb" beside it, and a path through a folder not made yet makes
// that folder and lands where ".." leads from it.
TEST_F(BackupCommandsTest, ABackupIsJudgedWhereItLands) {
  fs::create_directories(outside_);
  fs::create_symlink(data_, outside_ / "data-link");
  const struct {
    fs::path chosen;
    fs::path lands;
  } cases[] = {
      {data_, root_.path() / "data.tvb"},
      {outside_ / "data-link", outside_ / "data-link.tvb"},
      {outside_ / "bk" / "new1" / ".." / "r.tvb", outside_ / "bk" / "r.tvb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen.string());
    EXPECT_EQ(create_at(c.chosen)["fileName"], c.lands.filename().string());
    EXPECT_TRUE(test::inspect_file(c.lands).has_value());
  }
  EXPECT_TRUE(fs::is_directory(outside_ / "bk" / "new1"));
  EXPECT_TRUE(fs::is_symlink(outside_ / "data-link"));
}

// Links at the chosen names, and the chosen folder itself, flipped between the user's
// files and folder and the data folder, its safety folder and its live file as fast as a
// second process could, while exports and backups run: nothing ever lands in the data
// folder, the live file and the safety copy stay whole, and each reply is either a
// failure or a success whose file is, right then, whole in the user's folder.
void BackupCommandsTest::expect_flipped_links_never_reach_the_data_folder() {
  const fs::path live = data_ / kDatabaseFileName;
  add_a_record();
  const fs::path safety = data_ / "restore-backups";
  fs::create_directories(safety);
  { std::ofstream(safety / "x.tvb") << "the only safety copy"; }
  const fs::path mine = outside_ / "mine";
  fs::create_directories(mine);
  { std::ofstream(mine / "a.csv") << "mine"; }
  { std::ofstream(mine / "a.tvb") << "mine"; }
  struct Flipped {
    fs::path link;
    fs::path ours;
    fs::path theirs;
  };
  const std::vector<Flipped> flipped{
      {outside_ / "pick.csv", mine / "a.csv", live},
      {outside_ / "pick.tvb", mine / "a.tvb", live},
      {outside_ / "folder", mine, data_},
      {outside_ / "safety", mine, safety},
  };
  for (const Flipped& f : flipped) fs::create_symlink(f.ours, f.link);
  const auto data_names = [&] {
    std::vector<std::string> names;
    for (const std::string& name : test::names_in(data_)) {
      if (name != "developer.log" && !name.ends_with("-journal")) names.push_back(name);
    }
    return names;
  };
  const auto before = data_names();

  std::atomic<bool> stop{false};
  std::atomic<long> flips{0};
  std::thread flipper([&] {
    for (bool theirs = true; !stop; theirs = !theirs) {
      for (const Flipped& f : flipped) {
        const fs::path next = f.link.string() + ".next";
        std::error_code ignored;
        fs::remove(next, ignored);
        fs::create_symlink(theirs ? f.theirs : f.ours, next, ignored);
        fs::rename(next, f.link, ignored);
      }
      ++flips;
    }
  });
  const std::vector<fs::path> exports{outside_ / "pick.csv", outside_ / "folder" / "x.csv",
                                      outside_ / "safety" / "x.csv"};
  const std::vector<fs::path> backups{outside_ / "pick.tvb", outside_ / "folder" / "x.tvb",
                                      outside_ / "safety" / "x.tvb"};
  int succeeded = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  for (int round = 0; std::chrono::steady_clock::now() < until || flips < 2000; ++round) {
    const bool is_export = round % 2 == 0;
    const fs::path& chosen = (is_export ? exports : backups)[(round / 2) % 3];
    dialogs_.answers.push_back(DialogAnswer::path(chosen.string()));
    CommandOutcome outcome = is_export ? call("export_support_records_csv", {{"filters", json::object()}})
                                       : call("create_backup");
    const json reply = json::parse(outcome.json);
    if (!outcome.ok) {
      EXPECT_EQ(reply["code"], is_export ? "CSV_EXPORT_FAILED" : "BACKUP_INVALID") << chosen << reply;
      continue;
    }
    ++succeeded;
    EXPECT_EQ(reply["status"], is_export ? "exported" : "created") << chosen;
    // Only this thread writes into the user's folder: the file the reply names is there,
    // whole, under the name it landed at.
    const fs::path landed = mine / (chosen.filename() == "pick.csv" ? "a.csv" : chosen.filename() == "pick.tvb"
                                                                                    ? "a.tvb"
                                                                                    : chosen.filename().string());
    if (is_export) {
      EXPECT_TRUE(test::file_bytes(landed).starts_with("\xEF\xBB\xBF")) << landed;
    } else {
      EXPECT_TRUE(test::inspect_file(landed).has_value()) << landed;
    }
  }
  stop = true;
  flipper.join();
  EXPECT_GE(flips, 2000);
  EXPECT_GT(succeeded, 0);
  EXPECT_EQ(data_names(), before);
  EXPECT_EQ(test::names_in(safety), std::vector<std::string>{"x.tvb"});
  EXPECT_EQ(test::file_bytes(safety / "x.tvb"), "the only safety copy");
  EXPECT_EQ(test::query_text(live, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(test::query_text(live, "SELECT COUNT(*) FROM support_records"), "1");
  RecordProperty("succeeded", std::to_string(succeeded));
}

TEST_F(BackupCommandsTest, LinksFlippedWhileExportsAndBackupsRunNeverReachTheDataFolder) {
  expect_flipped_links_never_reach_the_data_folder();
}

// The same where the process cannot see its own descriptors in /proc (a mount namespace
// of its own with an empty /proc): SQLite's copy and its metadata still go through the
// chosen folder's descriptor, never by its name.
TEST_F(BackupCommandsTest, LinksFlippedWithoutProcNeverReachTheDataFolder) {
  const auto ran = test::in_a_mount_namespace(true, [&] { expect_flipped_links_never_reach_the_data_folder(); });
  if (ran == test::InNamespace::Unavailable) GTEST_SKIP() << "no mount namespace of our own here";
  EXPECT_EQ(ran, test::InNamespace::Passed);
}

// A node that is no regular file at the chosen name: a pipe, a socket or a device (as
// /dev/null is) is never replaced by an export or a backup. Each is refused at once with
// the command's write failure, the node stays as it was (type, inode, device number),
// and nothing else is left beside it.
TEST_F(BackupCommandsTest, APipeASocketOrADeviceAtTheTargetIsRefusedAndStays) {
  add_a_record();
  fs::create_directories(outside_);
  struct Node {
    std::string kind;
    std::function<bool(const fs::path&)> make;
  };
  const std::vector<Node> nodes{
      {"fifo", [](const fs::path& at) { return ::mkfifo(at.c_str(), 0666) == 0; }},
      {"socket",
       [](const fs::path& at) {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         if (at.native().size() >= sizeof address.sun_path) return false;
         std::memcpy(address.sun_path, at.c_str(), at.native().size() + 1);
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         if (fd >= 0) ::close(fd);
         return bound;
       }},
      {"device", [](const fs::path& at) { return ::mknod(at.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0; }},
  };
  std::vector<std::string> made;
  for (const Node& node : nodes) {
    for (const char* extension : {".csv", ".tvb"}) {
      const fs::path target = outside_ / (node.kind + extension);
      if (!node.make(target)) {
        EXPECT_EQ(node.kind, "device") << "only a device needs a privilege to be made";
        continue;
      }
      made.push_back(target.filename().string());
      SCOPED_TRACE(target.string());
      struct stat before {};
      ASSERT_EQ(::lstat(target.c_str(), &before), 0);
      dialogs_.answers.push_back(DialogAnswer::path(target.string()));
      const bool is_export = std::string_view(extension) == ".csv";
      const json failure = is_export ? error("export_support_records_csv", {{"filters", json::object()}})
                                     : error("create_backup");
      EXPECT_EQ(failure["code"], is_export ? "CSV_EXPORT_FAILED" : "BACKUP_IO_FAILED");
      EXPECT_EQ(logged().back(), is_export ? "CSV_EXPORT_FAILED export_support_records_csv_write"
                                           : "BACKUP_IO_FAILED create_backup");
      struct stat after {};
      ASSERT_EQ(::lstat(target.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_rdev, before.st_rdev);
    }
  }
  std::sort(made.begin(), made.end());
  EXPECT_EQ(test::names_in(outside_), made);
  EXPECT_EQ(value("get_backup_status")["lastBackupAt"], "");
}

// A pipe chosen as the backup to restore, or put in the backup's place after it was
// checked (before the inspection opens it, or before the restore copies it), is answered
// at once as no backup or a file failure: no open waits for a writer, so the thread is
// free for the next command. A writer is only ever let in to free a thread that waited.
TEST_F(BackupCommandsTest, APipeAsTheBackupToReadIsAnsweredAtOnce) {
  fs::create_directories(outside_);
  const fs::path backup = outside_ / "b.tvb";
  create_at(backup);
  const fs::path pipe = outside_ / "pipe.tvb";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
  const fs::path swapped = outside_ / "swapped.tvb";
  // Runs `work` and answers whether it finished without a writer opening the pipe at
  // `fifo`; one that waited is freed after a while by a writer, and counts as blocked.
  const auto without_waiting = [](const fs::path& fifo, const std::function<void()>& work) {
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return true;
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    done.wait();
    return false;
  };
  dialogs_.answers.push_back(DialogAnswer::path(pipe.string()));
  EXPECT_TRUE(without_waiting(pipe, [&] { EXPECT_EQ(error("inspect_backup")["code"], "BACKUP_INVALID"); }))
      << "inspect_backup of a pipe";
  // Swapped for a pipe between the checks and the open of each step.
  for (const char* step : {"open_to_read", "copy_file"}) {
    SCOPED_TRACE(step);
    fs::copy_file(backup, swapped, fs::copy_options::overwrite_existing);
    test::FailingFileOperations files;
    files.before_each([&](int, const std::string& name) {
      if (name != step || fs::is_fifo(swapped)) return;
      fs::remove(swapped);
      ASSERT_EQ(::mkfifo(swapped.c_str(), 0666), 0);
    });
    EXPECT_TRUE(without_waiting(swapped, [&] {
      if (std::string_view(step) == "open_to_read") {
        auto inspected = test::inspect_file(swapped, files);
        ASSERT_FALSE(inspected.has_value());
        EXPECT_EQ(inspected.error().kind, BackupError::Kind::Invalid);
      } else {
        auto restored = restore_from_backup(app(), swapped, "1.0.0", CurrentOperator{1, "山田"}, files);
        ASSERT_FALSE(restored.has_value());
        EXPECT_EQ(restored.error().kind, BackupError::Kind::Io);
      }
    }));
    EXPECT_TRUE(fs::is_fifo(swapped));
    fs::remove(swapped);
  }
  // Meanwhile nothing was held up: the next command answers.
  EXPECT_TRUE(value("get_auth_state")["authenticated"].get<bool>());
}

// Turns the machine's fs.protected_symlinks on while it stands, where it is off and may
// be set (as root), and puts it back after.
class LinkProtectionOn {
 public:
  LinkProtectionOn() {
    if (test::file_bytes(kSetting) != "0\n") return;
    std::ofstream(kSetting) << "1";
    changed_ = test::file_bytes(kSetting) == "1\n";
  }
  LinkProtectionOn(const LinkProtectionOn&) = delete;
  LinkProtectionOn& operator=(const LinkProtectionOn&) = delete;
  ~LinkProtectionOn() {
    if (changed_) std::ofstream(kSetting) << "0";
  }

 private:
  static constexpr const char* kSetting = "/proc/sys/fs/protected_symlinks";
  bool changed_ = false;
};

// As a user who is not root, beside a second user: in a sticky folder that everyone may
// write (as /tmp), that user's link to one of ours and that user's 0666 file are treated
// as a plain write's open treats them, under the machine's fs.protected_symlinks and
// fs.protected_regular (and, refused, under the protections systemd turns on): what the
// kernel would not follow or open is refused with the write failure and left as it was,
// what it would is written (a path through that user's link in the middle, followed
// by a plain write's walk, included); root is refused there as well. A folder we may write and
// search but not read (another's
// drop box, our own 0300) takes the export and the backup, answered as such, with the
// backup's audit entry and time. Another user's files in a shared group folder are
// written in place (the backup once whole) and stay theirs.
TEST_F(BackupCommandsTest, SharedFoldersAreWrittenAsAPlainWriteWouldBe) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a second user";
  add_a_record();
  constexpr uid_t kOther = 12345;
  const fs::path mine = outside_ / "mine";
  const fs::path sticky = outside_ / "sticky";
  const fs::path dropbox = outside_ / "dropbox";
  const fs::path own_drop = outside_ / "own-drop";
  const fs::path group = outside_ / "group";
  for (const fs::path& folder : {mine, sticky, dropbox, own_drop, group}) fs::create_directories(folder);
  { std::ofstream(mine / "notes.txt") << "notes"; }
  { std::ofstream(mine / "kept.tvb") << "kept"; }
  { std::ofstream(sticky / "pre.csv") << "theirs"; }
  { std::ofstream(sticky / "pre.tvb") << "theirs"; }
  { std::ofstream(group / "other.csv") << "theirs"; }
  { std::ofstream(group / "other.tvb") << "theirs"; }
  fs::create_symlink(mine / "notes.txt", sticky / "report.csv");
  fs::create_symlink(mine / "kept.tvb", sticky / "report.tvb");
  fs::create_symlink(mine, sticky / "mid");
  for (const auto& entry : fs::recursive_directory_iterator(folder_.path())) {
    ASSERT_EQ(::lchown(entry.path().c_str(), test::kNobody, test::kNobody), 0) << entry.path();
  }
  ASSERT_EQ(::chown(folder_.path().c_str(), test::kNobody, test::kNobody), 0);
  for (const fs::path& theirs : {sticky / "report.csv", sticky / "report.tvb", sticky / "mid", sticky / "pre.csv",
                                 sticky / "pre.tvb", dropbox, group / "other.csv", group / "other.tvb"}) {
    ASSERT_EQ(::lchown(theirs.c_str(), kOther, kOther), 0) << theirs;
  }
  // The live file under another name, of a group the user cannot give a new file.
  fs::create_hard_link(data_ / kDatabaseFileName, group / "live.tvb");
  ASSERT_EQ(::lchown((group / "live.tvb").c_str(), test::kNobody, kOther), 0);
  ASSERT_EQ(::chown(sticky.c_str(), 0, 0), 0);
  ASSERT_EQ(::chown(group.c_str(), 0, 0), 0);
  ::chmod(sticky.c_str(), 01777);
  ::chmod(dropbox.c_str(), 01733);
  ::chmod(own_drop.c_str(), 0300);
  ::chmod(group.c_str(), 0777);
  ::chmod((sticky / "pre.csv").c_str(), 0666);
  ::chmod((sticky / "pre.tvb").c_str(), 0666);
  ::chmod((group / "other.csv").c_str(), 0666);
  ::chmod((group / "other.tvb").c_str(), 0666);
  const fs::path live = data_ / kDatabaseFileName;
  const auto backups_audited = [&] {
    return test::query_text(live, "SELECT COUNT(*) FROM audit_logs WHERE event_type = 'backup.create'");
  };
  const auto owner = [](const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_uid;
  };

  // Root too: the kernel keeps another user's file in a sticky folder from root's plain
  // write, and a replacement that kept its owner and mode would hand that user the data.
  {
    test::FailingFileOperations protected_files;
    protected_files.set_sticky_protections(StickyProtections{.symlinks = true, .regular = 1});
    EXPECT_FALSE(write_support_records_csv_file(app(), SupportRecordFilters{}, sticky / "pre.csv", protected_files));
    auto backup = write_backup_file(app(), sticky / "pre.tvb", "1.0.0", false, ExistingTarget::Replace, protected_files);
    EXPECT_TRUE(!backup && backup.error().kind == BackupError::Kind::Io);
    for (const char* name : {"pre.csv", "pre.tvb"}) {
      EXPECT_EQ(test::file_bytes(sticky / name), "theirs") << name;
      EXPECT_EQ(owner(sticky / name), kOther) << name;
    }
  }
  // The machine's link protection on where it can be set for this test (most systems
  // have it on): the kernel then judges a link as the last component of an open, and a
  // link in the middle of a path, which a plain write's walk follows whoever owns it,
  // must be followed all the same.
  const LinkProtectionOn link_protection;
  EXPECT_TRUE(test::as_a_user([&] {
    // Refused under the protections: nothing written, the user's files as they were.
    test::FailingFileOperations protected_files;
    protected_files.set_sticky_protections(StickyProtections{.symlinks = true, .regular = 1});
    for (const char* name : {"report.csv", "pre.csv"}) {
      auto written = write_support_records_csv_file(app(), SupportRecordFilters{}, sticky / name, protected_files);
      EXPECT_FALSE(written.has_value()) << name;
      EXPECT_FALSE(!written && written.error().refused) << name;
    }
    auto backup = write_backup_file(app(), sticky / "report.tvb", "1.0.0", false, ExistingTarget::Replace,
                                    protected_files);
    EXPECT_TRUE(!backup && backup.error().kind == BackupError::Kind::Io);
    EXPECT_EQ(test::file_bytes(mine / "notes.txt"), "notes");
    EXPECT_EQ(test::file_bytes(mine / "kept.tvb"), "kept");
    EXPECT_EQ(test::file_bytes(sticky / "pre.csv"), "theirs");

    // Under this machine's protections, as a plain write's open fares.
    for (const char* name : {"report.csv", "pre.csv", "report.tvb", "mid/x.csv", "mid/x.tvb"}) {
      SCOPED_TRACE(name);
      const fs::path chosen = sticky / name;
      const int probe = ::open(chosen.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY, 0666);
      const bool plain_opens = probe >= 0;
      if (probe >= 0) ::close(probe);
      const bool is_export = chosen.extension() == ".csv";
      if (!is_export) dialogs_.answers.push_back(DialogAnswer::path(chosen.string()));
      CommandOutcome outcome = is_export ? export_to(chosen) : call("create_backup");
      EXPECT_EQ(outcome.ok, plain_opens) << outcome.json;
      if (!outcome.ok) {
        EXPECT_EQ(logged().back(), is_export ? "CSV_EXPORT_FAILED export_support_records_csv_write"
                                             : "BACKUP_IO_FAILED create_backup");
      }
    }
    if (fs::exists(sticky / "pre.csv") && test::file_bytes(sticky / "pre.csv") != "theirs") {
      EXPECT_EQ(owner(sticky / "pre.csv"), kOther) << "written in place, still theirs";
    }

    // Drop boxes: placed, and answered as placed.
    for (const fs::path& folder : {dropbox, own_drop}) {
      SCOPED_TRACE(folder.string());
      CommandOutcome exported = export_to(folder / "x.csv");
      EXPECT_TRUE(exported.ok) << exported.json;
      const std::string audited = backups_audited();
      const json created = create_at(folder / "x.tvb");
      EXPECT_EQ(created["status"], "created");
      EXPECT_EQ(backups_audited(), std::to_string(std::stoi(audited) + 1));
      EXPECT_EQ(value("get_backup_status")["lastBackupAt"], created["createdAt"]);
    }

    // Another user's files in a shared group folder: written in place, kept theirs.
    CommandOutcome in_group = export_to(group / "other.csv");
    EXPECT_TRUE(in_group.ok) << in_group.json;
    EXPECT_EQ(create_at(group / "other.tvb")["status"], "created");

    // A backup there over the live file's other name would be copied into the live file
    // itself: refused as the data folder's own file, the live file as it was.
    const std::string live_bytes = test::file_bytes(live);
    dialogs_.answers.push_back(DialogAnswer::path((group / "live.tvb").string()));
    EXPECT_EQ(error("create_backup")["code"], "BACKUP_INVALID");
    EXPECT_EQ(test::file_bytes(live), live_bytes);
    return true;
  }));
  for (const fs::path& folder : {dropbox, own_drop}) {
    EXPECT_TRUE(test::file_bytes(folder / "x.csv").starts_with("\xEF\xBB\xBF")) << folder;
    EXPECT_TRUE(test::inspect_file(folder / "x.tvb").has_value()) << folder;
  }
  EXPECT_TRUE(test::file_bytes(group / "other.csv").starts_with("\xEF\xBB\xBF"));
  EXPECT_EQ(owner(group / "other.csv"), kOther);
  EXPECT_TRUE(test::inspect_file(group / "other.tvb").has_value());
  EXPECT_EQ(owner(group / "other.tvb"), kOther);
  EXPECT_EQ(test::names_in(group), (std::vector<std::string>{"live.tvb", "other.csv", "other.tvb"}));
  RecordProperty("protected_symlinks", test::file_bytes("/proc/sys/fs/protected_symlinks"));
  RecordProperty("protected_regular", test::file_bytes("/proc/sys/fs/protected_regular"));
}

// The safety folder is the data folder's wherever it is reached. Bind-mounted elsewhere
// (it, or a folder in it), it is refused as a target as the data folder itself is, and
// the safety copy in it stays byte for byte. Given as a link to a folder outside, a
// restore follows the link and writes its safety copy there, and that folder is then
// refused as the data folder's own.
TEST_F(BackupCommandsTest, TheSafetyFolderIsTheDataFoldersWhereverItIsMountedOrLinked) {
  add_a_record();
  fs::create_directories(outside_);
  const fs::path backup = outside_ / "b.tvb";
  create_at(backup);
  const fs::path safety = data_ / "restore-backups";
  fs::create_directories(safety / "deeper");
  const std::string copy_name = "トルバネル_before_restore_1.tvb";
  fs::copy_file(backup, safety / copy_name);
  const std::string copy_bytes = test::file_bytes(safety / copy_name);
  const fs::path mounted = outside_ / "mounted";
  const fs::path mounted_deeper = outside_ / "mounted-deeper";
  fs::create_directories(mounted);
  fs::create_directories(mounted_deeper);
  const auto ran = test::in_a_mount_namespace(false, [&] {
    ASSERT_EQ(::mount(safety.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(::mount((safety / "deeper").c_str(), mounted_deeper.c_str(), nullptr, MS_BIND, nullptr), 0);
    for (const fs::path& chosen : {mounted / copy_name, mounted / "new.tvb", mounted_deeper / "x.tvb"}) {
      dialogs_.answers.push_back(DialogAnswer::path(chosen.string()));
      EXPECT_EQ(error("create_backup")["code"], "BACKUP_INVALID") << chosen;
    }
    for (const fs::path& chosen : {mounted / copy_name, mounted / "x.csv", mounted_deeper / "x.csv"}) {
      dialogs_.answers.push_back(DialogAnswer::path(chosen.string()));
      EXPECT_EQ(error("export_support_records_csv", {{"filters", json::object()}})["code"], "CSV_EXPORT_FAILED")
          << chosen;
      EXPECT_EQ(logged().back(), "CSV_EXPORT_FAILED export_support_records_csv_path");
    }
  });
  if (ran == test::InNamespace::Unavailable) GTEST_SKIP() << "no mount namespace of our own here";
  EXPECT_EQ(ran, test::InNamespace::Passed);
  EXPECT_EQ(test::file_bytes(safety / copy_name), copy_bytes);
  EXPECT_EQ(test::names_in(safety), (std::vector<std::string>{"deeper", copy_name}));
  EXPECT_TRUE(fs::is_empty(safety / "deeper"));

  const fs::path elsewhere = outside_ / "elsewhere";
  fs::create_directories(elsewhere);
  fs::remove_all(safety);
  fs::create_directory_symlink(elsewhere, safety);
  const json restored = value("restore_backup", {{"token", token_of(backup)}});
  const fs::path written = elsewhere / restored["autoBackupFileName"].get<std::string>();
  EXPECT_TRUE(test::inspect_file(written).has_value()) << written;
  EXPECT_TRUE(fs::is_symlink(safety));
  dialogs_.answers.push_back(DialogAnswer::path((elsewhere / "x.tvb").string()));
  EXPECT_EQ(error("create_backup")["code"], "BACKUP_INVALID");
  EXPECT_EQ(test::names_in(elsewhere), std::vector<std::string>{written.filename().string()});
}

// However many folders stand beside the safety folder, its copies are the data folder's
// own: a hard link of one, as an export's or a backup's target, would be written in place
// into the copy itself, and is refused; the copy stays byte for byte.
TEST_F(BackupCommandsTest, ASafetyCopyInACrowdedDataFolderIsNeverATarget) {
  const fs::path copy = crowd_a_safety_copy();
  const std::string copy_bytes = test::file_bytes(copy);
  ASSERT_TRUE(test::inspect_file(copy).has_value());
  fs::create_hard_link(copy, outside_ / "kept.csv");
  fs::create_hard_link(copy, outside_ / "kept.tvb");
  const CommandOutcome exported = export_to(outside_ / "kept.csv");
  EXPECT_EQ(json::parse(exported.json).value("code", ""), "CSV_EXPORT_FAILED") << exported.json;
  EXPECT_EQ(logged(), std::vector<std::string>{"CSV_EXPORT_FAILED export_support_records_csv_path"});
  dialogs_.answers.push_back(DialogAnswer::path((outside_ / "kept.tvb").string()));
  const CommandOutcome backed_up = call("create_backup");
  EXPECT_EQ(json::parse(backed_up.json).value("code", ""), "BACKUP_INVALID") << backed_up.json;
  EXPECT_TRUE(test::file_bytes(copy) == copy_bytes) << "the safety copy was written";
  EXPECT_EQ(test::names_in(copy.parent_path()), std::vector<std::string>{copy.filename().string()});
}

// The same safety folder bind-mounted elsewhere, or the copy itself: a target in it, or
// the copy's mounted name, is refused as the data folder's own.
TEST_F(BackupCommandsTest, ACrowdedDataFoldersSafetyFolderIsRefusedWhereverItIsMounted) {
  const fs::path copy = crowd_a_safety_copy();
  const std::string copy_bytes = test::file_bytes(copy);
  const fs::path mounted = outside_ / "mounted";
  const fs::path mounted_copy = outside_ / "mounted.tvb";
  fs::create_directories(mounted);
  { std::ofstream(mounted_copy) << ""; }
  const auto ran = test::in_a_mount_namespace(false, [&] {
    ASSERT_EQ(::mount(copy.parent_path().c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(::mount(copy.c_str(), mounted_copy.c_str(), nullptr, MS_BIND, nullptr), 0);
    for (const fs::path& chosen : {mounted / copy.filename(), mounted / "new.tvb", mounted_copy}) {
      dialogs_.answers.push_back(DialogAnswer::path(chosen.string()));
      const CommandOutcome backed_up = call("create_backup");
      EXPECT_EQ(json::parse(backed_up.json).value("code", ""), "BACKUP_INVALID") << chosen << backed_up.json;
    }
    for (const fs::path& chosen : {mounted / copy.filename(), mounted / "x.csv", mounted_copy}) {
      const CommandOutcome exported = export_to(chosen);
      EXPECT_EQ(json::parse(exported.json).value("code", ""), "CSV_EXPORT_FAILED") << chosen << exported.json;
    }
    EXPECT_EQ(logged(), std::vector<std::string>(3, "CSV_EXPORT_FAILED export_support_records_csv_path"));
  });
  if (ran == test::InNamespace::Unavailable) GTEST_SKIP() << "no mount namespace of our own here";
  EXPECT_EQ(ran, test::InNamespace::Passed);
  EXPECT_TRUE(test::file_bytes(copy) == copy_bytes) << "the safety copy was written";
  EXPECT_EQ(test::names_in(copy.parent_path()), std::vector<std::string>{copy.filename().string()});
}

}  // namespace
}  // namespace tv
