// The CSV export end to end through the dispatcher: the exact bytes of the file, the
// save dialog and its answers (dismissed, a path, file URLs good and bad), the failures
// and their developer-log lines, and the count that matches what is written; paths that
// name the application's own files, a link at the chosen name, and a failure at every
// file step of the write. Plus the default file name on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "maintenance/failing_file_operations.h"
#include "maintenance/backup_inspection.h"
#include "maintenance/backup_test_files.h"
#include "maintenance/backup_writer.h"
#include "maintenance/own_temporaries.h"
#include "maintenance/test_users.h"
#include "store/csv_export.h"
#include "store/database.h"
#include "store/test_folder.h"
#include "commands/command_test.h"
#include "commands/csv_file.h"

namespace tv {
namespace {

using nlohmann::json;

constexpr std::string_view kFailedMessage = "CSVを出力できませんでした。保存先を確認してください。";

// One support-record row as stored; the optional texts are NULL when absent.
struct StoredRecord {
  std::int64_t user_id;
  std::string record_date;
  std::string attendance_code;
  std::string attendance_label;
  std::optional<std::string> start_time, end_time, work_content;
  std::string condition_label, mood_label;
  std::optional<std::string> person_words, achievements, difficulties, staff_support, next_note;
  std::string created_at, updated_at;
  int is_archived = 0;
};

using test::file_bytes;
using test::names_in;

// The CR LF line ends outside quoted cells: the lines a CSV reader sees.
std::size_t count_csv_lines(std::string_view text) {
  std::size_t lines = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (!quoted && text.substr(i, 2) == "\r\n") ++lines;
  }
  return lines;
}

const json kNoFilters = json::object();

class CsvExportTest : public test::CommandTest {
 protected:
  void SetUp() override {
    dialogs_.on_open = [] { ADD_FAILURE() << "the export never opens a file"; };
    app_->auth().with([](AuthFields& fields) { fields.unlocked = true; });
    auto db = open_database(*app_);
    ASSERT_TRUE(db.has_value());
    db_ = std::make_unique<Connection>(std::move(*db));
    exec("INSERT INTO staff_members (staff_code, display_name) VALUES ('STAFF-901', '山田 花子')");
    sakura_ = add_user("U-0001", "さくら", 0);
    tanaka_ = add_user("U-0002", "田中, 太郎", 1);
    // The code counter past the codes taken, as the register leaves it.
    exec("UPDATE app_settings SET value = '3' WHERE key = 'next_user_number'");
  }

  void exec(const std::string& sql) { ASSERT_TRUE(db_->exec(sql).has_value()) << sql; }

  std::int64_t add_user(const std::string& code, const std::string& name, int archived) {
    auto stmt = prepare_bound(*db_,
                              "INSERT INTO users (user_code, display_name, status, is_archived)"
                              " VALUES (?1, ?2, 'active', ?3)",
                              code, name, archived);
    EXPECT_TRUE(stmt.has_value() && stmt->run().has_value());
    return db_->last_insert_rowid();
  }

  void add_record(const StoredRecord& r) {
    auto stmt = prepare_bound(
        *db_,
        "INSERT INTO support_records (user_id, record_date, attendance_code, attendance_label, start_time,"
        " end_time, work_content, condition_code, condition_label, mood_code, mood_label, person_words,"
        " achievements, difficulties, staff_support, next_note, staff_id, staff_name_snapshot, is_archived,"
        " created_at, updated_at)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'c', ?8, 'm', ?9, ?10, ?11, ?12, ?13, ?14,"
        " (SELECT id FROM staff_members WHERE staff_code = 'STAFF-901'), '山田 花子', ?15, ?16, ?17)",
        r.user_id, r.record_date, r.attendance_code, r.attendance_label, r.start_time, r.end_time,
        r.work_content, r.condition_label, r.mood_label, r.person_words, r.achievements, r.difficulties,
        r.staff_support, r.next_note, r.is_archived, r.created_at, r.updated_at);
    ASSERT_TRUE(stmt.has_value());
    ASSERT_TRUE(stmt->run().has_value());
  }

  // Three July records to export, an archived one that must stay out, one in June.
  void add_sample_records() {
    add_record({sakura_, "2026-07-15", "present", "出席", "09:30", "15:00", "袋詰め, 検品", "良好", "普通",
                "「楽しい」と話した", {}, {}, {}, {}, "2026-07-15 01:00:00.000", "2026-07-15 02:00:00.000"});
    add_record({sakura_, "2026-07-15", "present", "出席", {}, "12:00", "  軽作業", "普通", "良い",
                "He said \"ok\"", "一行目\r\n二行目", "改行\nのみ", "", "次回\r確認", "2026-07-15 01:30:00.000",
                "2026-07-15 03:00:00.000"});
    add_record({tanaka_, "2026-07-14", "absent", "欠席", {}, {}, {}, "-", "-", {}, {}, {}, {}, {},
                "2026-07-14 08:00:00.000", "2026-07-14 08:00:00.000"});
    add_record({sakura_, "2026-07-16", "present", "出席", {}, {}, "無効化済み", "良好", "普通", {}, {}, {}, {}, {},
                "2026-07-16 01:00:00.000", "2026-07-16 01:00:00.000", 1});
    add_record({sakura_, "2026-06-30", "present", "出席", {}, {}, "六月", "良好", "普通", {}, {}, {}, {}, {},
                "2026-06-30 01:00:00.000", "2026-06-30 01:00:00.000"});
  }

  json export_csv(const json& filters) { return value("export_support_records_csv", {{"filters", filters}}); }
  std::int64_t count(const json& filters) {
    return value("count_support_records_for_export", {{"filters", filters}}).get<std::int64_t>();
  }

  static std::string log_line_pattern(std::string_view operation) {
    return "^occurred_at=[0-9]+\terror_code=CSV_EXPORT_FAILED\toperation=" + std::string(operation) + "\n$";
  }

  // Each of `paths`, answered by the save dialog, is refused as a target: the export
  // fails with its message and its path log line, and writes nothing there.
  void expect_each_refused(const std::vector<std::filesystem::path>& paths) {
    for (const std::filesystem::path& path : paths) {
      SCOPED_TRACE(path.string());
      { std::ofstream(folder_ / "developer.log", std::ios::trunc) << ""; }
      dialogs_.answers.push_back(DialogAnswer::path(path.string()));
      EXPECT_EQ(error("export_support_records_csv", {{"filters", kNoFilters}}),
                json({{"code", "CSV_EXPORT_FAILED"}, {"message", kFailedMessage}}));
      EXPECT_TRUE(std::regex_match(developer_log(), std::regex(log_line_pattern("export_support_records_csv_path"))))
          << developer_log();
    }
  }

  test::TempFolder target_;
  std::unique_ptr<Connection> db_;
  std::int64_t sakura_ = 0;
  std::int64_t tanaka_ = 0;
};

TEST_F(CsvExportTest, WritesTheExactBytesOfTheSelectedRecords) {
  add_sample_records();
  const std::filesystem::path path = target_ / "七月.csv";
  dialogs_.answers.push_back(DialogAnswer::path(path.string()));

  EXPECT_EQ(export_csv({{"month", " 2026-07 "}}),
            json::parse(R"({"status":"exported","exportedCount":3,"fileName":"七月.csv"})"));

  const std::string expected =
      "\xEF\xBB\xBF"
      "記録日,利用者コード,表示名,出席区分,開始時刻,終了時刻,作業内容,体調,気分,本人の発言,できたこと,"
      "困難だったこと,職員が行った支援,次回への申し送り,記録職員名,登録日時,更新日時\r\n"
      "2026-07-15,U-0001,さくら,出席,,12:00,  軽作業,普通,良い,\"He said \"\"ok\"\"\",\"一行目\r\n二行目\","
      "\"改行\nのみ\",,\"次回\r確認\",山田 花子,2026-07-15 01:30:00.000,2026-07-15 03:00:00.000\r\n"
      "2026-07-15,U-0001,さくら,出席,09:30,15:00,\"袋詰め, 検品\",良好,普通,「楽しい」と話した,,,,,"
      "山田 花子,2026-07-15 01:00:00.000,2026-07-15 02:00:00.000\r\n"
      "2026-07-14,U-0002,\"田中, 太郎\",欠席,,,,-,-,,,,,,山田 花子,2026-07-14 08:00:00.000,"
      "2026-07-14 08:00:00.000\r\n";
  EXPECT_EQ(file_bytes(path), expected);

  ASSERT_EQ(dialogs_.calls.size(), 1u);
  EXPECT_EQ(dialogs_.calls[0].filter.name, "CSV");
  EXPECT_EQ(dialogs_.calls[0].filter.extensions, std::vector<std::string>{"csv"});
  EXPECT_EQ(dialogs_.calls[0].default_name, "支援記録_2026-07.csv");
}

TEST_F(CsvExportTest, DefaultNameWithoutAMonthIsTheLocalTime) {
  add_sample_records();
  for (const json& filters : {kNoFilters, json{{"recordDate", "2026-07-15"}}}) {
    dialogs_.calls.clear();
    EXPECT_EQ(export_csv(filters)["status"], "cancelled");
    ASSERT_EQ(dialogs_.calls.size(), 1u);
    const std::string name = dialogs_.calls[0].default_name.value_or("");
    const std::string prefix = "支援記録_";
    ASSERT_TRUE(name.starts_with(prefix)) << name;
    EXPECT_TRUE(std::regex_match(name.substr(prefix.size()), std::regex("[0-9]{8}_[0-9]{6}\\.csv"))) << name;
  }
}

TEST_F(CsvExportTest, CountMatchesTheRowsWritten) {
  add_sample_records();
  const std::vector<json> filters = {
      kNoFilters,
      {{"month", "2026-07"}},
      {{"month", "2026-06"}},
      {{"recordDate", "2026-07-15"}},
      {{"userId", tanaka_}},
      {{"userId", 0}},
      {{"attendanceCode", "absent"}},
      {{"month", "2026-07"}, {"attendanceCode", "present"}},
  };
  const std::vector<std::int64_t> expected_counts = {4, 3, 1, 2, 1, 4, 1, 2};
  for (std::size_t i = 0; i < filters.size(); ++i) {
    SCOPED_TRACE(filters[i].dump());
    const std::filesystem::path path = target_ / ("export" + std::to_string(i) + ".csv");
    dialogs_.answers.push_back(DialogAnswer::path(path.string()));
    EXPECT_EQ(count(filters[i]), expected_counts[i]);
    EXPECT_EQ(export_csv(filters[i])["exportedCount"], expected_counts[i]);
    // Header plus one line per record, each ending in CR LF.
    const std::string text = file_bytes(path);
    EXPECT_EQ(count_csv_lines(text), static_cast<std::size_t>(expected_counts[i]) + 1);
    EXPECT_TRUE(text.ends_with("\r\n"));
  }
}

TEST_F(CsvExportTest, LargeExportsKeepEveryByte) {
  // A cell far larger than the first block, and enough rows to grow the buffer often.
  std::string big;
  std::string big_cell = "\"";
  for (int i = 0; i < 100000; ++i) big += "a\"", big_cell += "a\"\"";
  big_cell += "\"";
  add_record({sakura_, "2026-08-01", "present", "出席", {}, {}, big, "良好", "普通", {}, {}, {}, {}, {},
              "2026-08-01 00:00:00.000", "2026-08-01 00:00:00.000"});
  exec("BEGIN");
  for (int i = 0; i < 3000; ++i) {
    add_record({sakura_, "2026-07-01", "present", "出席", {}, {}, "作業 " + std::to_string(i), "良好", "普通", {}, {},
                {}, {}, {}, "2026-07-01 00:00:00.000", "2026-07-01 00:00:00.000"});
  }
  exec("COMMIT");
  db_.reset();  // the export opens its own connection
  const std::filesystem::path path = target_ / "large.csv";
  dialogs_.answers.push_back(DialogAnswer::path(path.string()));
  EXPECT_EQ(export_csv(kNoFilters)["exportedCount"], 3001);
  const std::string text = file_bytes(path);
  EXPECT_EQ(count_csv_lines(text), 3002u);
  EXPECT_NE(text.find(",," + big_cell + ",良好,"), std::string_view::npos);
  // Same dates and times: the later id comes first.
  EXPECT_TRUE(text.ends_with(",作業 0,良好,普通,,,,,,山田 花子,2026-07-01 00:00:00.000,2026-07-01 00:00:00.000\r\n"));
}

TEST_F(CsvExportTest, NothingToExportOpensNoDialog) {
  add_sample_records();
  const json filters = {{"month", "2025-01"}};
  EXPECT_EQ(count(filters), 0);
  EXPECT_EQ(export_csv(filters), json::parse(R"({"status":"empty","exportedCount":0,"fileName":null})"));
  EXPECT_TRUE(dialogs_.calls.empty());
}

TEST_F(CsvExportTest, DismissedDialogWritesNothing) {
  add_sample_records();
  EXPECT_EQ(export_csv(kNoFilters), json::parse(R"({"status":"cancelled","exportedCount":0,"fileName":null})"));
  EXPECT_EQ(dialogs_.calls.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(target_.path()));
  EXPECT_EQ(developer_log(), "");
}

TEST_F(CsvExportTest, NameTypedWithoutExtensionIsKeptAndAnExistingFileReplaced) {
  add_sample_records();
  const std::filesystem::path path = target_ / "記録";
  { std::ofstream(path) << std::string(100000, 'x'); }
  dialogs_.answers.push_back(DialogAnswer::path(path.string()));
  EXPECT_EQ(export_csv({{"attendanceCode", "absent"}})["fileName"], "記録");
  const std::string text = file_bytes(path);
  EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF記録日,"));
  EXPECT_TRUE(text.ends_with("2026-07-14 08:00:00.000\r\n"));
  EXPECT_LT(text.size(), 1000u);
}

TEST_F(CsvExportTest, LocalFileUrlsAreWrittenAndOthersRefused) {
  add_sample_records();
  // 支援 percent-encoded, in a file URL with the host "localhost".
  const std::string folder = target_.path().string();
  dialogs_.answers.push_back(DialogAnswer::uri("file://localhost" + folder + "/%E6%94%AF%E6%8F%B4%20a.csv"));
  EXPECT_EQ(export_csv(kNoFilters)["fileName"], "支援 a.csv");
  EXPECT_TRUE(file_bytes(target_ / "支援 a.csv").starts_with("\xEF\xBB\xBF"));

  // Answers that name no local file: URLs of another host or scheme, an empty path, and a
  // path holding a NUL byte (the system would cut it short there and write another file).
  const std::vector<DialogAnswer> refused_answers{
      DialogAnswer::uri("file://fileserver" + folder + "/b.csv"),
      DialogAnswer::uri("https://localhost" + folder + "/b.csv"),
      DialogAnswer::path(""),
      DialogAnswer::path(folder + "/b.csv" + std::string("\0.txt", 5)),
  };
  for (const DialogAnswer& answer : refused_answers) {
    SCOPED_TRACE(answer.text);
    std::filesystem::remove(folder_ / "developer.log");
    dialogs_.answers.push_back(answer);
    const json refused = error("export_support_records_csv", {{"filters", kNoFilters}});
    EXPECT_EQ(refused, json({{"code", "CSV_EXPORT_FAILED"}, {"message", kFailedMessage}}));
    EXPECT_TRUE(std::regex_match(developer_log(), std::regex(log_line_pattern("export_support_records_csv_path"))))
        << developer_log();
    EXPECT_FALSE(std::filesystem::exists(target_ / "b.csv"));
  }
}

// The gate is applied again once the dialog is answered: an app locked meanwhile writes
// nothing and logs nothing.
TEST_F(CsvExportTest, AnAppLockedWhileTheDialogWasOpenWritesNothing) {
  add_sample_records();
  dialogs_.while_open = [&] { app_->auth().with([](AuthFields& fields) { fields.unlocked = false; }); };
  dialogs_.answers.push_back(DialogAnswer::path((target_ / "a.csv").string()));
  EXPECT_EQ(error("export_support_records_csv", {{"filters", kNoFilters}})["code"], "AUTH_REQUIRED");
  EXPECT_EQ(dialogs_.calls.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(target_ / "a.csv"));
  EXPECT_EQ(developer_log(), "");
}

TEST_F(CsvExportTest, PathInAMissingFolderIsAWriteFailure) {
  add_sample_records();
  dialogs_.answers.push_back(DialogAnswer::path((target_ / "missing" / "a.csv").string()));
  EXPECT_EQ(error("export_support_records_csv", {{"filters", kNoFilters}}),
            json({{"code", "CSV_EXPORT_FAILED"}, {"message", kFailedMessage}}));
  EXPECT_TRUE(std::regex_match(developer_log(), std::regex(log_line_pattern("export_support_records_csv_write"))))
      << developer_log();
}

// The records are read once the dialog is answered: a row that cannot be read fails the
// whole export there, and the file the user chose stays as it was.
TEST_F(CsvExportTest, UnreadableCellFailsTheWholeExportAndKeepsTheChosenFile) {
  add_sample_records();
  exec("UPDATE support_records SET work_content = X'00FF' WHERE record_date = '2026-06-30'");
  { std::ofstream(target_ / "old.csv") << "the earlier export"; }
  dialogs_.answers.push_back(DialogAnswer::path((target_ / "old.csv").string()));
  EXPECT_EQ(error("export_support_records_csv", {{"filters", kNoFilters}}),
            json({{"code", "CSV_EXPORT_FAILED"}, {"message", kFailedMessage}}));
  EXPECT_TRUE(std::regex_match(developer_log(), std::regex(log_line_pattern("export_support_records_csv"))))
      << developer_log();
  EXPECT_EQ(file_bytes(target_ / "old.csv"), "the earlier export");
  EXPECT_EQ(names_in(target_.path()), std::vector<std::string>{"old.csv"});
}

// Nothing is ever written onto the application's own files, whichever way the path names
// them; the database stays usable.
TEST_F(CsvExportTest, APathNamingTheApplicationsOwnFilesWritesNothing) {
  add_sample_records();
  db_.reset();
  const std::filesystem::path live = folder_ / kDatabaseFileName;
  const std::string before = file_bytes(live);
  std::filesystem::create_symlink(live, target_ / "link.csv");
  std::filesystem::create_symlink(folder_.path(), target_ / "data");
  { std::ofstream(folder_ / "developer.log") << ""; }
  const std::vector<std::filesystem::path> paths{
      live,
      folder_ / (std::string(kDatabaseFileName) + "-wal"),      // not there yet
      folder_ / (std::string(kDatabaseFileName) + "-journal"),  // not there yet
      target_ / "link.csv",                                      // a link to the database
      target_ / "data" / kDatabaseFileName,                      // through a linked folder
      folder_ / "." / kDatabaseFileName,
      folder_ / "developer.log",
  };
  expect_each_refused(paths);
  EXPECT_EQ(file_bytes(live), before);
  EXPECT_TRUE(std::filesystem::is_symlink(target_ / "link.csv"));
  EXPECT_EQ(names_in(folder_.path()), (std::vector<std::string>{"developer.log", std::string(kDatabaseFileName)}));
  EXPECT_EQ(count(kNoFilters), 4);
}

// A link at the chosen name is followed, as a plain write follows it: the file it
// points to gets the export, and the link stays a link.
TEST_F(CsvExportTest, ALinkAtTheChosenNameIsWrittenThroughAndStaysALink) {
  add_sample_records();
  { std::ofstream(target_ / "elsewhere.txt") << "the earlier export"; }
  std::filesystem::create_symlink(target_ / "elsewhere.txt", target_ / "chosen.csv");
  dialogs_.answers.push_back(DialogAnswer::path((target_ / "chosen.csv").string()));
  EXPECT_EQ(export_csv(kNoFilters)["exportedCount"], 4);
  EXPECT_TRUE(std::filesystem::is_symlink(target_ / "chosen.csv"));
  EXPECT_TRUE(file_bytes(target_ / "elsewhere.txt").starts_with("\xEF\xBB\xBF記録日,"));
}

// Records that went away while the dialog was open leave nothing to write: the answer is
// "empty" and a file at the chosen name stays.
TEST_F(CsvExportTest, RecordsGoneWhileTheDialogWasOpenWriteNothing) {
  add_sample_records();
  { std::ofstream(target_ / "old.csv") << "the earlier export"; }
  dialogs_.while_open = [&] { exec("UPDATE support_records SET is_archived = 1"); };
  dialogs_.answers.push_back(DialogAnswer::path((target_ / "old.csv").string()));
  EXPECT_EQ(export_csv(kNoFilters), json::parse(R"({"status":"empty","exportedCount":0,"fileName":null})"));
  EXPECT_EQ(names_in(target_.path()), std::vector<std::string>{"old.csv"});
  EXPECT_EQ(file_bytes(target_ / "old.csv"), "the earlier export");
}

// Whatever file step fails (creating the temporary, any write, the flush, the rename),
// the export answers a write failure, the older file stays byte for byte and no temporary
// file is left; only a failure of the final folder flush comes after the new file is in
// place.
TEST_F(CsvExportTest, AFailureAtAnyFileStepKeepsTheOlderFileAndLeavesNoTemporary) {
  add_sample_records();
  exec("BEGIN");
  for (int i = 0; i < 4000; ++i) {  // enough for several pieces
    add_record({sakura_, "2026-05-01", "present", "出席", {}, {}, "作業 " + std::to_string(i), "良好", "普通", {}, {},
                {}, {}, {}, "2026-05-01 00:00:00.000", "2026-05-01 00:00:00.000"});
  }
  exec("COMMIT");
  const std::filesystem::path path = target_ / "report.csv";
  const std::string older(614400, 'o');
  int writes_seen = 0;
  for (int step = 1;; ++step) {
    { std::ofstream(path, std::ios::trunc | std::ios::binary) << older; }
    test::FailingFileOperations files;
    files.fail_at(step, std::errc::no_space_on_device);
    auto written = write_support_records_csv_file(*app_, SupportRecordFilters{}, path, files);
    if (!files.fired()) {
      ASSERT_TRUE(written.has_value());
      EXPECT_EQ(*written, 4004u);
      break;
    }
    const std::string failed = files.names()[step - 1];
    SCOPED_TRACE(failed);
    writes_seen += failed == "write_file";
    if (failed == "create_unnamed_file" || failed == "take_mode_and_owner") {
      // A file system without unnamed files: the named temporary serves instead; one
      // that keeps no mode: the new file keeps the temporary's.
      ASSERT_TRUE(written.has_value());
      EXPECT_EQ(*written, 4004u);
      EXPECT_EQ(names_in(target_.path()), std::vector<std::string>{"report.csv"});
      continue;
    }
    ASSERT_FALSE(written.has_value());
    EXPECT_FALSE(written.error().records.has_value());
    EXPECT_EQ(names_in(target_.path()), std::vector<std::string>{"report.csv"});
    if (failed != "flush_folder") {
      EXPECT_TRUE(file_bytes(path) == older);
    }
  }
  EXPECT_GE(writes_seen, 2);  // a failure after a piece was already written included
}

TEST_F(CsvExportTest, InvalidFiltersAndTheLockAreRefusedBeforeAnyDialog) {
  add_sample_records();
  struct Case {
    json filters;
    std::string code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{{"month", "2026-7"}}, "CSV_CONDITION_INVALID", "対象月を正しい形式で入力してください。"},
      {{{"month", "2026-13"}, {"recordDate", "x"}}, "CSV_CONDITION_INVALID", "対象月を正しい形式で入力してください。"},
      {{{"recordDate", "2026-02-30"}}, "CSV_CONDITION_INVALID", "記録日を正しい日付で入力してください。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filters.dump());
    const json expected = {{"code", c.code}, {"message", c.message}};
    EXPECT_EQ(error("count_support_records_for_export", {{"filters", c.filters}}), expected);
    EXPECT_EQ(error("export_support_records_csv", {{"filters", c.filters}}), expected);
  }
  app_->auth().with([](AuthFields& fields) { fields.unlocked = false; });
  EXPECT_EQ(error("export_support_records_csv", {{"filters", kNoFilters}})["code"], "AUTH_REQUIRED");
  EXPECT_EQ(error("count_support_records_for_export", {{"filters", kNoFilters}})["code"], "AUTH_REQUIRED");
  EXPECT_TRUE(dialogs_.calls.empty());
  EXPECT_EQ(developer_log(), "");
}


TEST_F(CsvExportTest, DefaultNameIsThePrefixTheMonthAndTheExtension) {
  add_sample_records();
  EXPECT_EQ(export_csv({{"month", "2026-06"}})["status"], "cancelled");
  ASSERT_EQ(dialogs_.calls.size(), 1u);
  EXPECT_EQ(dialogs_.calls[0].default_name, "支援記録_2026-06.csv");
}

// Nothing is written inside the data folder, whatever the name: a safety copy, a
// restore's candidate or set-aside name, a file in a folder not made yet; each also
// through a link to it, through a linked folder and by another spelling. The refusal is
// the path failure; nothing is made or changed there.
TEST_F(CsvExportTest, ATargetInsideTheDataFolderIsRefusedWhateverTheSpelling) {
  add_sample_records();
  db_.reset();
  namespace fs = std::filesystem;
  fs::create_directory(folder_ / "restore-backups");
  const fs::path safety = folder_ / "restore-backups" / "before_restore_20260101_000000.tvb";
  { std::ofstream(safety) << "the only safety copy"; }
  { std::ofstream(folder_ / "developer.log") << ""; }
  fs::create_symlink(folder_.path(), target_ / "data");
  const std::vector<std::string> inside{
      "restore-backups/before_restore_20260101_000000.tvb",
      "restore_candidate_1700000000000.sqlite3",
      "restore_original_1700000000000.sqlite3",
      "new/folder/a.csv",
      "restore-backups/new.csv",
  };
  std::vector<fs::path> paths;
  int links = 0;
  for (const std::string& name : inside) {
    paths.push_back(folder_ / name);
    paths.push_back(target_ / "data" / name);
    paths.push_back(folder_ / "restore-backups" / ".." / "." / name);
    const fs::path link = target_ / ("link" + std::to_string(links++) + ".csv");
    fs::create_symlink(folder_ / name, link);
    paths.push_back(link);
  }
  fs::create_symlink(target_ / "link0.csv", target_ / "chain.csv");  // a link to a link
  paths.push_back(target_ / "chain.csv");
  paths.push_back(folder_.path());  // the data folder itself
  // Hard links outside the data folder to its safety copy and to a restore's working
  // file: written in place, they would be the data folder's files under another name.
  const fs::path working = folder_ / "restore_candidate_1700000000001.sqlite3";
  { std::ofstream(working) << "a restore's working copy"; }
  fs::create_hard_link(safety, target_ / "kept.csv");
  fs::create_hard_link(working, target_ / "working.csv");
  paths.push_back(target_ / "kept.csv");
  paths.push_back(target_ / "working.csv");
  const auto before_names = names_in(folder_.path());
  expect_each_refused(paths);
  EXPECT_EQ(file_bytes(safety), "the only safety copy");
  EXPECT_EQ(file_bytes(working), "a restore's working copy");
  EXPECT_EQ(names_in(folder_.path()), before_names);
  EXPECT_EQ(names_in(folder_ / "restore-backups"), std::vector<std::string>{safety.filename().string()});
  for (int i = 0; i < links; ++i) EXPECT_TRUE(fs::is_symlink(target_ / ("link" + std::to_string(i) + ".csv")));
  EXPECT_EQ(count(kNoFilters), 4);
}

// A replaced export keeps what a plain write keeps: an own 0600 file stays 0600, a file
// with a second name is written in place (the other name sees the new rows), and no
// temporary is left beside them.
TEST_F(CsvExportTest, AReplacedFileKeepsItsModeAndItsOtherNames) {
  add_sample_records();
  namespace fs = std::filesystem;
  { std::ofstream(target_ / "private.csv") << "old rows"; }
  fs::permissions(target_ / "private.csv", fs::perms::owner_read | fs::perms::owner_write);
  { std::ofstream(target_ / "a.csv") << "old rows"; }
  fs::create_hard_link(target_ / "a.csv", target_ / "b.csv");
  for (const char* name : {"private.csv", "a.csv"}) {
    dialogs_.answers.push_back(DialogAnswer::path((target_ / name).string()));
    EXPECT_EQ(export_csv(kNoFilters)["exportedCount"], 4) << name;
  }
  EXPECT_EQ(fs::status(target_ / "private.csv").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(file_bytes(target_ / "private.csv").starts_with("\xEF\xBB\xBF記録日,"));
  EXPECT_EQ(file_bytes(target_ / "b.csv"), file_bytes(target_ / "private.csv"));
  EXPECT_EQ(fs::hard_link_count(target_ / "a.csv"), 2u);
  EXPECT_EQ(names_in(target_.path()), (std::vector<std::string>{"a.csv", "b.csv", "private.csv"}));
}

// Where no temporary can be made beside the chosen file but the file can be written, the
// export is written into it in place; where even that fails, the write failure.
TEST_F(CsvExportTest, AFolderThatTakesNoNewFileGetsTheExportWrittenInPlace) {
  add_sample_records();
  const std::filesystem::path path = target_ / "report.csv";
  { std::ofstream(path) << "old rows"; }
  test::FailingFileOperations files;
  files.fail_every("create_unnamed_file", std::errc::read_only_file_system);
  files.fail_every("create_new_file", std::errc::permission_denied);
  auto written = write_support_records_csv_file(*app_, SupportRecordFilters{}, path, files);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(*written, 4u);
  EXPECT_TRUE(file_bytes(path).starts_with("\xEF\xBB\xBF記録日,"));
  EXPECT_EQ(count_csv_lines(file_bytes(path)), 5u);

  files.fail_every("open_for_rewrite", std::errc::permission_denied);
  auto refused = write_support_records_csv_file(*app_, SupportRecordFilters{}, path, files);
  ASSERT_FALSE(refused.has_value());
  EXPECT_FALSE(refused.error().records.has_value());
  EXPECT_EQ(names_in(target_.path()), std::vector<std::string>{"report.csv"});
}

// A temporary that a killed export left in the chosen folder is removed by the next
// export there; one of a running export (this process's) stays.
TEST_F(CsvExportTest, TheNextExportRemovesWhatAKilledOneLeft) {
  add_sample_records();
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string abandoned = ".csv_tmp_1700000000_" + std::to_string(child) + "_4242_0_report.csv";
  const std::string running = own_temporary_name(kCsvTempPrefix, "report.csv");
  { std::ofstream(target_ / abandoned) << "half an export"; }
  { std::ofstream(target_ / running) << "being written"; }
  dialogs_.answers.push_back(DialogAnswer::path((target_ / "report.csv").string()));
  EXPECT_EQ(export_csv(kNoFilters)["exportedCount"], 4);
  EXPECT_EQ(names_in(target_.path()), (std::vector<std::string>{running, "report.csv"}));
}

// On a file system whose fchmod answers ENOSYS (FAT through FUSE), replacing an existing
// export and an existing backup still succeeds: the new file keeps the temporary's mode.
TEST_F(CsvExportTest, AModeThatCannotBeSetIsNoReasonToFail) {
  add_sample_records();
  const std::filesystem::path out = target_.path();
  for (const char* name : {"report.csv", "copy.tvb"}) std::ofstream(out / name) << "old";
  test::FailingFileOperations files;
  files.fail_every("take_mode_and_owner", std::errc::function_not_supported);
  EXPECT_EQ(write_support_records_csv_file(*app_, SupportRecordFilters{}, out / "report.csv", files), 4u);
  auto backup = write_backup_file(*app_, out / "copy.tvb", "1.0.0", false, ExistingTarget::Replace, files);
  EXPECT_TRUE(backup.has_value()) << (backup ? "" : backup.error().message);
  EXPECT_TRUE(file_bytes(out / "report.csv").starts_with("\xEF\xBB\xBF記録日,"));
  EXPECT_TRUE(test::inspect_file(out / "copy.tvb").has_value());
  EXPECT_EQ(names_in(out), (std::vector<std::string>{"copy.tvb", "report.csv"}));
}

// As a user who is not root: an own file of mode 0200 is replaced by an export without
// unnamed temporaries and by a backup, and keeps its mode; one of mode 0000 is replaced
// by a backup (delete-then-rename needs no access to the file), but not by an export,
// since a plain write could not open it; an own read-only 0444 file is refused with the
// write failure and its log line, and stays as it was.
TEST_F(CsvExportTest, AsAUserOwnFilesAreReplacedWhereAPlainWriteCouldBe) {
  add_sample_records();
  db_.reset();
  namespace fs = std::filesystem;
  const fs::path out = target_.path();
  for (const char* name : {"w.csv", "n.csv", "r.csv", "w.tvb", "n.tvb"}) std::ofstream(out / name) << "old";
  if (::geteuid() == 0) {
    for (const fs::path& top : {folder_.path(), out}) {
      ASSERT_EQ(::chown(top.c_str(), test::kNobody, test::kNobody), 0);
      for (const auto& entry : fs::recursive_directory_iterator(top)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), test::kNobody, test::kNobody), 0) << entry.path();
      }
    }
  }
  const auto mode = [](const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
  };
  // The bytes of a file the test made unreadable to its owner, read with the owner's read
  // bit lent for the moment: as the user, who owns the files, as well as as root.
  const auto bytes_of = [&](const fs::path& path) {
    const mode_t kept = mode(path);
    EXPECT_EQ(::chmod(path.c_str(), kept | 0400), 0) << path;
    std::string bytes = file_bytes(path);
    EXPECT_EQ(::chmod(path.c_str(), kept), 0) << path;
    return bytes;
  };
  ::chmod((out / "w.csv").c_str(), 0200);
  ::chmod((out / "n.csv").c_str(), 0000);
  ::chmod((out / "r.csv").c_str(), 0444);
  ::chmod((out / "w.tvb").c_str(), 0200);
  ::chmod((out / "n.tvb").c_str(), 0000);
  EXPECT_TRUE(test::as_a_user([&] {
    test::FailingFileOperations no_unnamed;
    no_unnamed.fail_every("create_unnamed_file", std::errc::operation_not_supported);
    EXPECT_EQ(write_support_records_csv_file(*app_, SupportRecordFilters{}, out / "w.csv", no_unnamed), 4u);
    auto unopenable = write_support_records_csv_file(*app_, SupportRecordFilters{}, out / "n.csv", no_unnamed);
    EXPECT_FALSE(unopenable.has_value());
    EXPECT_FALSE(unopenable.error().refused);
    for (const char* name : {"w.tvb", "n.tvb"}) {
      auto written = write_backup_file(*app_, out / name, "1.0.0", false);
      EXPECT_TRUE(written.has_value()) << name << (written ? "" : written.error().message);
    }
    dialogs_.answers.push_back(DialogAnswer::path((out / "r.csv").string()));
    EXPECT_EQ(error("export_support_records_csv", {{"filters", kNoFilters}}),
              json({{"code", "CSV_EXPORT_FAILED"}, {"message", kFailedMessage}}));
    EXPECT_TRUE(std::regex_match(developer_log(), std::regex(log_line_pattern("export_support_records_csv_write"))))
        << developer_log();
    return true;
  }));
  EXPECT_TRUE(bytes_of(out / "w.csv").starts_with("\xEF\xBB\xBF記録日,"));
  EXPECT_EQ(mode(out / "w.csv"), 0200u);
  EXPECT_EQ(bytes_of(out / "n.csv"), "old");
  EXPECT_EQ(file_bytes(out / "r.csv"), "old");
  EXPECT_EQ(mode(out / "r.csv"), 0444u);
  for (const char* name : {"w.tvb", "n.tvb"}) {
    EXPECT_NE(bytes_of(out / name), "old") << name;
    EXPECT_EQ(mode(out / name), std::string_view(name) == "w.tvb" ? 0200u : 0u) << name;
    EXPECT_EQ(::chmod((out / name).c_str(), 0600), 0);
    EXPECT_TRUE(test::inspect_file(out / name).has_value()) << name;
  }
  EXPECT_EQ(names_in(out), (std::vector<std::string>{"n.csv", "n.tvb", "r.csv", "w.csv", "w.tvb"}));
}

// While a root process writes exports (with named temporaries) and backups into a
// shared folder onto its own private 0600 files, another user polling the folder never
// opens one of the temporaries: they are 0600 from the start, and the old file's mode is
// all they ever get.
TEST_F(CsvExportTest, AnotherUserNeverOpensATemporaryWhileItIsWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a second user";
  add_sample_records();
  namespace fs = std::filesystem;
  const fs::path shared = target_ / "shared";
  fs::create_directory(shared);
  ::chmod(target_.path().c_str(), 0755);
  ::chmod(shared.c_str(), 0777);
  for (const char* name : {"report.csv", "copy.tvb"}) {
    std::ofstream(shared / name) << "private";
    ::chmod((shared / name).c_str(), 0600);
  }
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t poller = ::fork();
  if (poller == 0) {
    ::close(report[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(test::kNobody) != 0 || ::setuid(test::kNobody) != 0) ::_exit(2);
    long seen = 0;
    long opened = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(shared / "stop") && std::chrono::steady_clock::now() < until) {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(shared, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(".csv_tmp_") && !name.starts_with(".backup_tmp_")) continue;
        ++seen;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        if (fd >= 0) {
          ++opened;
          ::close(fd);
        }
      }
    }
    const std::string line = std::to_string(seen) + " " + std::to_string(opened);
    (void)!::write(report[1], line.data(), line.size());
    ::_exit(0);
  }
  ::close(report[1]);
  test::FailingFileOperations no_unnamed;
  no_unnamed.fail_every("create_unnamed_file", std::errc::operation_not_supported);
  for (int round = 0; round < 40; ++round) {
    EXPECT_EQ(write_support_records_csv_file(*app_, SupportRecordFilters{}, shared / "report.csv", no_unnamed), 4u);
    EXPECT_TRUE(write_backup_file(*app_, shared / "copy.tvb", "1.0.0", false).has_value());
  }
  { std::ofstream(shared / "stop") << ""; }
  std::string line(64, '\0');
  line.resize(static_cast<std::size_t>(std::max<ssize_t>(0, ::read(report[0], line.data(), line.size()))));
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(poller, &status, 0), poller);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  long seen = 0;
  long opened = -1;
  std::istringstream(line) >> seen >> opened;
  EXPECT_GT(seen, 0);
  EXPECT_EQ(opened, 0) << "of " << seen << " temporaries seen";
  RecordProperty("temporaries_seen", std::to_string(seen));
}

}  // namespace
}  // namespace tv
