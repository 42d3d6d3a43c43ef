// The inspection of backup files: a table of hostile and broken files, each refused in
// the right way (and with the right message), the forms of the schema version that pass,
// and the description of a file that is a backup.
#include "maintenance/backup_inspection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <vector>

#include "maintenance/backup_format.h"
#include "maintenance/backup_test_files.h"
#include "maintenance/failing_file_operations.h"
#include "maintenance/password_hash.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

using Kind = BackupError::Kind;

// Gives each test a freshly written backup at backup_path(). A test then builds its variants
// beside it in outside_, so a refusal can be put down to the one thing that variant changes.
class BackupInspectionTest : public test::BackupFolderTest {
 protected:
  void SetUp() override {
    BackupFolderTest::SetUp();
    write_backup();
  }

  // Writes in binary mode, so the file holds exactly the bytes of `content`. The stream is a
  // temporary that closes at the end of its statement, so the bytes are in the file before the
  // path is returned. Empty content still creates the file, which sparse_file needs.
  fs::path text_file(const std::string& name, std::string_view content) {
    const fs::path path = outside_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // A file of `size` zero bytes. resize_file needs an existing file, hence the empty one first;
  // the bytes it adds read as zeros and, on file systems with sparse files, take up no space, so a
  // 1 GiB case stays cheap. With 1073741824 bytes the size check passes and the missing SQLite
  // header decides; with 1073741825 the size alone does.
  fs::path sparse_file(const std::string& name, std::uintmax_t size) {
    const fs::path path = text_file(name, "");
    fs::resize_file(path, size);
    return path;
  }
};

// The kind expected in a row follows from which check meets the fault first: link_metadata, the
// size, the header bytes, SQLite's own reading, the tables and schema objects, the metadata, and
// last the trial migration. Moving a check in the inspection can therefore change a row's kind or
// message even though the file is still refused.
TEST_F(BackupInspectionTest, HostileAndBrokenFilesAreRefused) {
  // `make` is a function so that a file is built only when its row is reached. All rows share
  // outside_, so each needs a file name of its own. `message` stays empty for Io and Database,
  // where it is not compared.
  struct Case {
    std::string name;
    std::function<fs::path()> make;
    Kind kind;
    std::string_view message;  // for Invalid
  };
  const std::vector<Case> cases{
      {"missing file", [&] { return outside_ / "missing.tvb"; }, Kind::Io, ""},
      {"empty file", [&] { return text_file("empty.tvb", ""); }, Kind::Invalid, kNotABackupMessage},
      {"directory",
       [&] {
         // The name ends in .tvb, but the type in the path's metadata decides, before anything is
         // opened.
         fs::create_directory(outside_ / "folder.tvb");
         return outside_ / "folder.tvb";
       },
       Kind::Invalid, kNotABackupMessage},
      {"link to a valid backup",
       [&] {
         // The target would pass every check. The refusal rests on link_metadata describing the
         // link itself and not what it points to.
         fs::create_symlink(backup_path(), outside_ / "link.tvb");
         return outside_ / "link.tvb";
       },
       Kind::Invalid, kNotABackupMessage},
      {"named pipe",
       [&] {
         ::mkfifo((outside_ / "pipe.tvb").c_str(), 0600);
         // The pipe has no writer, so a plain blocking open for reading would hang the test here.
         // Its type is refused first, and the open that would follow does not block either.
         return outside_ / "pipe.tvb";
       },
       Kind::Invalid, kNotABackupMessage},
      {"text file", [&] { return text_file("notes.tvb", "これはバックアップではありません"); }, Kind::Database, ""},
      {"copy of the live database",
       [&] {
         // The live store is what a backup is copied from, without the table backup_metadata that
         // the format adds.
         fs::copy_file(live(), outside_ / "live.tvb");
         return outside_ / "live.tvb";
       },
       Kind::Invalid, kNotABackupMessage},
      {"identifier with a trailing blank",
       [&] {
         // The identifier is compared byte for byte, with no trimming. The format version is
         // likewise compared as text, so the rows "01" and "1.0" below fail although both equal 1
         // as numbers.
         return altered("id.tvb",
                        "UPDATE backup_metadata SET value = 'com.torvanelis.quamo ' WHERE key = 'app_identifier'");
       },
       Kind::Invalid, kNotABackupMessage},
      {"identifier in another case",
       [&] {
         return altered("case.tvb",
                        "UPDATE backup_metadata SET value = 'com.Torvanelis.quamo' WHERE key = 'app_identifier'");
       },
       Kind::Invalid, kNotABackupMessage},
      {"format 01",
       [&] { return altered("f01.tvb", "UPDATE backup_metadata SET value = '01' WHERE key = 'backup_format_version'"); },
       Kind::Invalid, kNotABackupMessage},
      {"format 1.0",
       [&] { return altered("f10.tvb", "UPDATE backup_metadata SET value = '1.0' WHERE key = 'backup_format_version'"); },
       Kind::Invalid, kNotABackupMessage},
      {"schema version 5.0",
       [&] { return altered("s50.tvb", "UPDATE backup_metadata SET value = '5.0' WHERE key = 'schema_version'"); },
       Kind::Invalid, kNotABackupMessage},
      {"schema version with a leading blank",
       [&] { return altered("s_5.tvb", "UPDATE backup_metadata SET value = ' 5' WHERE key = 'schema_version'"); },
       Kind::Invalid, kNotABackupMessage},
      {"empty schema version",
       [&] { return altered("s.tvb", "UPDATE backup_metadata SET value = '' WHERE key = 'schema_version'"); },
       Kind::Invalid, kNotABackupMessage},
      {"schema version beyond 64 bits",
       [&] {
         // One more than the largest signed 64-bit value, 9223372036854775807.
         // parse_schema_version gives none, so the answer is not-a-backup; the too-new message
         // needs a number that parsed, such as 6.
         return altered("big.tvb",
                        "UPDATE backup_metadata SET value = '9223372036854775808' WHERE key = 'schema_version'");
       },
       Kind::Invalid, kNotABackupMessage},
      {"metadata key missing",
       [&] { return altered("nokey.tvb", "DELETE FROM backup_metadata WHERE key = 'created_at'"); }, Kind::Invalid,
       kNotABackupMessage},
      {"metadata value that is no text",
       [&] { return altered("blob.tvb", "UPDATE backup_metadata SET value = X'31' WHERE key = 'app_version'"); },
       Kind::Database, ""},
      {"metadata value that is not UTF-8",
       [&] {
         // The cast makes a real TEXT value of the single byte FF, which occurs in no valid UTF-8.
         // The query succeeds and is_well_formed_utf8 rejects the value. That is Database, while a
         // key with no row at all is Invalid.
         return altered("utf8.tvb", "UPDATE backup_metadata SET value = CAST(X'FF' AS TEXT) WHERE key = 'created_at'");
       },
       Kind::Database, ""},
      {"stored schema version too new",
       [&] { return altered("s6.tvb", "UPDATE backup_metadata SET value = '6' WHERE key = 'schema_version'"); },
       Kind::Invalid, kBackupTooNewMessage},
      {"a migration from a newer version",
       [&] { return altered("m6.tvb", "INSERT INTO schema_migrations (version, name) VALUES (6, 'future')"); },
       Kind::Invalid, kBackupTooNewMessage},
      {"a trigger that swallows audit entries",
       [&] {
         // All tables and rows are intact here, so neither the integrity check nor the table check
         // objects. The trigger has to be caught as a schema object the program does not have;
         // once restored it would empty the audit log after each entry.
         return altered("trigger.tvb",
                        "CREATE TRIGGER quiet AFTER INSERT ON audit_logs BEGIN DELETE FROM audit_logs; END");
       },
       Kind::Invalid, kNotABackupMessage},
      {"a view in place of a table",
       [&] {
         // The view offers the column sample_set_code, so the later query for the sample set would
         // run on it. require_backup_tables counts only entries of type 'table', finds 0 for this
         // name and refuses the file.
         return altered("view.tvb",
                        "DROP TABLE sample_data_runs;"
                        "CREATE VIEW sample_data_runs AS SELECT 1 AS id, 'x' AS sample_set_code, '' AS inserted_at");
       },
       Kind::Invalid, kNotABackupMessage},
      {"a view beside the tables",
       [&] { return altered("extra_view.tvb", "CREATE VIEW passwords AS SELECT * FROM security_settings"); },
       Kind::Invalid, kNotABackupMessage},
      {"a table of its own",
       [&] { return altered("extra_table.tvb", "CREATE TABLE planted (x TEXT)"); }, Kind::Invalid,
       kNotABackupMessage},
      {"an index of the program's name with another definition",
       [&] {
         // Name, table and column all match; only UNIQUE differs. In a restored store it would
         // reject a second audit entry with the same actor_staff_id.
         return altered("index.tvb",
                        "DROP INDEX idx_audit_logs_actor;"
                        "CREATE UNIQUE INDEX idx_audit_logs_actor ON audit_logs (actor_staff_id)");
       },
       Kind::Invalid, kNotABackupMessage},
      {"an index of the program's name over another column",
       [&] {
         // The name alone proves nothing: the indexed column has to be compared too.
         return altered("index_column.tvb",
                        "DROP INDEX idx_audit_logs_actor;"
                        "CREATE INDEX idx_audit_logs_actor ON audit_logs (user_id)");
       },
       Kind::Invalid, kNotABackupMessage},
      {"an index of the program's name in the other direction",
       [&] {
         // The program's index is descending: the respelt one in the next test says desc and
         // passes, while ASC is refused.
         return altered("index_direction.tvb",
                        "DROP INDEX idx_audit_logs_occurred_at;"
                        "CREATE INDEX idx_audit_logs_occurred_at ON audit_logs (occurred_at ASC)");
       },
       Kind::Invalid, kNotABackupMessage},
      {"an index of the program's name with another collation",
       [&] {
         // Without a COLLATE clause the column uses BINARY, which the next test writes out and
         // which passes. NOCASE would order and match entity_type differently.
         return altered("index_collation.tvb",
                        "DROP INDEX idx_audit_logs_entity;"
                        "CREATE INDEX idx_audit_logs_entity ON audit_logs (entity_type COLLATE NOCASE, entity_id)");
       },
       Kind::Invalid, kNotABackupMessage},
      {"an index of the program's name with its columns swapped",
       [&] {
         // Both columns are present, so comparing them as a set would let this through; their
         // order is part of the definition.
         return altered("index_order.tvb",
                        "DROP INDEX idx_audit_logs_entity;"
                        "CREATE INDEX idx_audit_logs_entity ON audit_logs (entity_id, entity_type)");
       },
       Kind::Invalid, kNotABackupMessage},
      {"an index of the program's name made partial",
       [&] {
         // The column list is the same as the program's; only the WHERE clause, which leaves rows
         // out of the index, gives it away.
         return altered("index_partial.tvb",
                        "DROP INDEX idx_audit_logs_user;"
                        "CREATE INDEX idx_audit_logs_user ON audit_logs (user_id) WHERE user_id IS NOT NULL");
       },
       Kind::Invalid, kNotABackupMessage},
      {"an index of its own",
       [&] { return altered("index_extra.tvb", "CREATE INDEX planted ON users (display_name)"); }, Kind::Invalid,
       kNotABackupMessage},
      {"a password hash naming 400 passes",
       [&] {
         // An Argon2 hash string carries its own cost settings, so a restored hash would decide
         // how much work each password check takes. Here m=19456 is 19 MiB and p is 1, which
         // leaves t=400 as the setting that is too high.
         return altered("costly.tvb",
                        "INSERT INTO security_settings (key, value) VALUES ('password_hash', "
                        "'$argon2id$v=19$m=19456,t=400,p=1$YW5vdGhlci0xNmItc2FsdA$"
                        "WcDd0lHpF5F3zRkHkqzlQyPnV0QMmw0ajv8RCS4Vq1w')");
       },
       Kind::Invalid, kNotABackupMessage},
      {"a password hash naming 128 MiB",
       [&] {
         // m counts KiB: 131072 / 1024 = 128 MiB. Passes and lanes are both 1, so memory is the
         // only setting that can be over the limit.
         return altered("memory.tvb",
                        "INSERT INTO security_settings (key, value) VALUES ('password_hash', "
                        "'$argon2id$v=19$m=131072,t=1,p=1$c2FsdA$aGFzaA')");
       },
       Kind::Invalid, kNotABackupMessage},
      {"a password hash naming eight lanes",
       [&] {
         // Argon2 needs at least 8 KiB for each lane, and 8 * 8 = 64 meets m=64 exactly. The
         // settings are thus valid for Argon2 and the lane count is what gets refused; a hash with
         // p=4 and the same m and t passes further down.
         return altered("lanes.tvb",
                        "INSERT INTO security_settings (key, value) VALUES ('password_hash', "
                        "'$argon2i$m=64,t=1,p=8$c2FsdA$aGFzaA')");
       },
       Kind::Invalid, kNotABackupMessage},
      {"one byte over the size limit", [&] { return sparse_file("huge.tvb", kBackupMaxFileSize + 1); }, Kind::Invalid,
       kBackupTooLargeMessage},
      // Exactly the limit passes the size check; SQLite then refuses the zeros.
      {"exactly the size limit", [&] { return sparse_file("limit.tvb", kBackupMaxFileSize); }, Kind::Database, ""},
  };
  for (const Case& c : cases) {
    auto info = test::inspect_file(c.make());
    // The ASSERT ends the whole test at the first file that is accepted, since error() may not be
    // read on a result that holds a value. The EXPECTs below let the remaining rows run.
    ASSERT_FALSE(info.has_value()) << c.name;
    EXPECT_EQ(info.error().kind, c.kind) << c.name;
    if (c.kind == Kind::Invalid) {
      EXPECT_EQ(info.error().message, c.message) << c.name;
    }
  }
  // The rows compare with the constant, so a change of its text would go unnoticed there. The
  // literal here pins the wording the user sees.
  EXPECT_EQ(kNotABackupMessage, "このファイルはトルバネルの有効なバックアップではありません。");
}

// Another tool (or another SQLite) may write an index's text with other spacing and
// letter case; what it indexes is what counts.
TEST_F(BackupInspectionTest, IndexesRecreatedWithOtherSpellingPass) {
  // The three indexes vary different things: lower-case keywords and no blank before the bracket;
  // a quoted name, a line break and a column in capitals; a table name in square brackets with the
  // default collation and direction written out.
  const fs::path respelt = altered("respelt.tvb",
                                   "DROP INDEX idx_audit_logs_actor;"
                                   "create index idx_audit_logs_actor on audit_logs(actor_staff_id);"
                                   "DROP INDEX idx_audit_logs_occurred_at;"
                                   "CREATE INDEX  \"idx_audit_logs_occurred_at\"\n  ON audit_logs ( OCCURRED_AT desc );"
                                   "DROP INDEX idx_audit_logs_entity;"
                                   "CREATE INDEX idx_audit_logs_entity ON [audit_logs] (entity_type COLLATE binary,"
                                   " entity_id ASC)");
  // Makes sure the stored text really differs. Were it the same, the pass below would prove
  // nothing about spelling.
  ASSERT_NE(test::query_text(respelt, "SELECT sql FROM sqlite_master WHERE name = 'idx_audit_logs_actor'"),
            test::query_text(backup_path(), "SELECT sql FROM sqlite_master WHERE name = 'idx_audit_logs_actor'"));
  auto info = test::inspect_file(respelt);
  // gtest evaluates the streamed text only when the assertion fails, so error() is not touched on
  // a result that holds a value.
  ASSERT_TRUE(info.has_value()) << info.error().message << info.error().database.detail;
  EXPECT_EQ(info->staff_count, 2);
}

// The reported version is the larger of the metadata value and the highest row of
// schema_migrations. The backup's migrations reach 5, so a stored "-1" gives max(-1, 5) = 5.
TEST_F(BackupInspectionTest, SignedAndOlderSchemaVersionsPassAndTheLargerVersionIsReported) {
  const std::vector<std::pair<std::string, std::int64_t>> cases{{"+5", 5}, {"4", 5}, {"-1", 5}, {"0", 5}};
  int n = 0;
  for (const auto& [stored, reported] : cases) {
    const fs::path path = altered("v" + std::to_string(++n) + ".tvb",
                                  "UPDATE backup_metadata SET value = '" + stored + "' WHERE key = 'schema_version'");
    auto info = test::inspect_file(path);
    ASSERT_TRUE(info.has_value()) << stored << ": " << info.error().message;
    EXPECT_EQ(info->schema_version, reported) << stored;
  }
  // Both sources have to go down to 3, or the larger would win. The description is read before the
  // trial migration of the copy, so it says 3 even though the copy is then migrated further.
  const fs::path older = altered("older.tvb",
                                 "DELETE FROM schema_migrations WHERE version > 3;"
                                 "UPDATE backup_metadata SET value = '3' WHERE key = 'schema_version'");
  EXPECT_EQ(test::inspect_file(older).value().schema_version, 3);
}

TEST_F(BackupInspectionTest, ABackupIsDescribedByItsMetadataAndCounts) {
  auto info = test::inspect_file(backup_path());
  ASSERT_TRUE(info.has_value()) << info.error().database.detail;
  EXPECT_EQ(info->file_name, "backup.tvb");
  // The creation time differs from run to run, so it is compared with the value stored in the
  // file.
  EXPECT_EQ(info->created_at,
            test::query_text(backup_path(), "SELECT value FROM backup_metadata WHERE key = 'created_at'"));
  EXPECT_EQ(info->app_version, "1.0.0");
  EXPECT_EQ(info->schema_version, 5);
  EXPECT_EQ(info->user_count, 1);
  EXPECT_EQ(info->support_record_count, 0);
  EXPECT_EQ(info->staff_count, 2);
  EXPECT_FALSE(info->contains_sample_data);

  // Archived and sample rows count; an installed sample set is seen.
  const fs::path sample = altered("サンプル入り.tvb",
                                  "UPDATE users SET is_archived = 1, is_sample = 1;"
                                  "INSERT INTO sample_data_runs (sample_set_code) VALUES ('initial_v1')");
  auto with_sample = test::inspect_file(sample);
  ASSERT_TRUE(with_sample.has_value());
  // backup_path() is itself called backup.tvb, the same as the fallback name. This other name
  // shows that the chosen file's own name is reported.
  EXPECT_EQ(with_sample->file_name, "サンプル入り.tvb");
  EXPECT_EQ(with_sample->user_count, 1);
  EXPECT_TRUE(with_sample->contains_sample_data);

  // A password hash of this program's own, or any other the hasher verifies within the
  // limits, does not make a file invalid.
  const std::string own_hash = hash_password("Correct-Horse-42").value();
  for (const std::string& stored : {own_hash, std::string("$argon2i$v=16$m=64,t=1,p=4$c2FsdHNhbHQ$aGFzaA")}) {
    // The length of the hash sets the two file names apart; the hash itself may contain "/", which
    // cannot stand in a file name.
    const fs::path with_hash = altered("hash" + std::to_string(stored.size()) + ".tvb",
                                       "INSERT INTO security_settings (key, value) VALUES ('password_hash', '" +
                                           stored + "')");
    auto inspected = test::inspect_file(with_hash);
    EXPECT_TRUE(inspected.has_value()) << stored << (inspected ? "" : inspected.error().message);
  }

  // A name that is not UTF-8 is shown by the fallback name; nothing else changes.
  const fs::path odd = outside_ / "\xff\xfe.tvb";
  // The content is the same as the backup's, so any difference in the result could only come from
  // the name.
  fs::copy_file(backup_path(), odd);
  auto odd_info = test::inspect_file(odd);
  ASSERT_TRUE(odd_info.has_value());
  EXPECT_EQ(odd_info->file_name, "backup.tvb");
  EXPECT_EQ(odd_info->created_at, info->created_at);

  // The inspection changes nothing.
  const std::string before = test::file_bytes(backup_path());
  // The inspection opens its copy for writing and migrates it. A write that reached the chosen
  // file instead would show in the bytes compared next.
  EXPECT_TRUE(test::inspect_file(backup_path()).has_value());
  EXPECT_EQ(test::file_bytes(backup_path()), before);
}

// The inspection's copy has no name, in the data folder: a failure at any file step is a
// failure of the files, never a refusal of the backup, and leaves nothing behind; one met
// on that copy, rather than on the chosen file, is marked as the copy's own (it is then
// no fault of the file); where the data folder's file system has no files without a
// name, the copy is made in the system's folder for temporary files.
TEST_F(BackupInspectionTest, AFaultAtAnyFileStepIsAFailureOfTheFilesAndLeavesNothing) {
  const std::vector<std::string> data_names = test::names_in(data_);
  const std::string chosen = test::file_bytes(backup_path());
  // Each pass makes the next file step fail. The loop ends once `step` is beyond the last call:
  // the fault does not fire and the inspection has to succeed. A file step added to the inspection
  // is covered without a change here.
  for (int step = 1;; ++step) {
    test::FailingFileOperations files;
    // Odd steps fail with an I/O error, even ones for lack of space. Neither may be
    // operation_not_supported or is_a_directory: from create_unnamed_file these two lead to the
    // system's temporary folder instead of a failure.
    files.fail_at(step, step % 2 == 0 ? std::errc::no_space_on_device : std::errc::io_error);
    auto info = inspect_backup_file(data_folder_, backup_path(), files);
    if (!files.fired()) {
      ASSERT_TRUE(info.has_value()) << info.error().message;
      break;
    }
    const std::string failed_step = std::to_string(step) + " " + files.names().back();
    ASSERT_FALSE(info.has_value()) << failed_step;
    EXPECT_EQ(info.error().kind, BackupError::Kind::Io) << failed_step;
    const std::string& name = files.names().back();
    // overwrite_with reads the chosen file and writes the copy, and inspect_backup_file returns
    // its failure without the own_copy mark, so it counts with the chosen file's steps. A failing
    // create_unnamed_file, by contrast, passes through of_own_copy and is marked.
    const bool on_the_chosen_file = name == "link_metadata" || name == "open_to_read" || name == "overwrite_with";
    EXPECT_EQ(info.error().own_copy, !on_the_chosen_file) << failed_step;
    EXPECT_EQ(test::names_in(data_), data_names) << failed_step;
    EXPECT_EQ(test::file_bytes(backup_path()), chosen) << failed_step;
  }
  test::FailingFileOperations without_unnamed_files;
  without_unnamed_files.fail_every("create_unnamed_file", std::errc::operation_not_supported);
  auto info = inspect_backup_file(data_folder_, backup_path(), without_unnamed_files);
  ASSERT_TRUE(info.has_value()) << info.error().message << info.error().database.detail;
  EXPECT_EQ(info->staff_count, 2);
  const std::vector<std::string> steps = without_unnamed_files.names();
  // Success alone would not show which way was taken; the recorded steps prove that the temporary
  // folder was used.
  EXPECT_NE(std::find(steps.begin(), steps.end(), "create_private_file"), steps.end());
  EXPECT_EQ(test::names_in(data_), data_names);
}

// A VFS over SQLite's own "unix" that fails every read past the first page once armed,
// as a disk that gives out under the file would.
class FailingReads {
 public:
  static constexpr const char* kName = "tv-test-failing-reads";
  // The switch is one for the whole process and acts on every file opened through this VFS, so a
  // test has to turn it off again.
  static void arm(bool on) { armed_ = on; }

  // SQLite keeps the pointer it is given, so the VFS lives in static storage, and the static local
  // registers it once per process. The methods not replaced are those of "unix", copied with the
  // structure.
  static void register_once() {
    static const bool registered = [] {
      real_ = sqlite3_vfs_find("unix");
      vfs_ = *real_;
      vfs_.zName = kName;
      // SQLite allocates this many bytes for each open file: first the wrapper, then directly
      // behind it the room that "unix" needs for its own file object.
      vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
      vfs_.xOpen = open;
      vfs_.pNext = nullptr;
      // The 0 keeps this VFS from becoming the default, so only connections that name it are
      // affected.
      return sqlite3_vfs_register(&vfs_, 0) == SQLITE_OK;
    }();
    ASSERT_TRUE(registered);
  }

 private:
  // `base` has to come first: SQLite hands over a pointer to it, and real_of casts that pointer
  // back to File.
  struct File {
    sqlite3_file base;
    sqlite3_file* real;
  };
  static sqlite3_file* real_of(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

  static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    File* wrapped = reinterpret_cast<File*>(file);
    // One File further on is where the room reserved through szOsFile begins.
    wrapped->real = reinterpret_cast<sqlite3_file*>(wrapped + 1);
    const int rc = real_->xOpen(real_, name, wrapped->real, flags, out_flags);
    // After a failed open SQLite still calls xClose if pMethods is set. The wrapper sets it only
    // when the real file has methods, so that its xClose always has something to forward to.
    wrapped->base.pMethods = wrapped->real->pMethods != nullptr ? &methods_ : nullptr;
    return rc;
  }
  static int read(sqlite3_file* file, void* into, int amount, sqlite3_int64 offset) {
    // With pages of 4096 bytes the first covers offsets 0 to 4095, so the second is already
    // refused. SQLITE_IOERR_READ is 266, and 266 & 0xff = 10 is SQLITE_IOERR, which is how
    // reports_unread_page recognises it in the check's row.
    if (armed_ && offset >= 4096) return SQLITE_IOERR_READ;
    return real_of(file)->pMethods->xRead(real_of(file), into, amount, offset);
  }

  static inline bool armed_ = false;
  static inline sqlite3_vfs* real_ = nullptr;
  static inline sqlite3_vfs vfs_{};
  // The entries are matched by position to sqlite3_io_methods, so their order must not change. All
  // but `read` only forward to the real file.
  static inline const sqlite3_io_methods methods_{
      1,
      [](sqlite3_file* f) { return real_of(f)->pMethods->xClose(real_of(f)); },
      read,
      [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) { return real_of(f)->pMethods->xWrite(real_of(f), b, n, o); },
      [](sqlite3_file* f, sqlite3_int64 n) { return real_of(f)->pMethods->xTruncate(real_of(f), n); },
      [](sqlite3_file* f, int flags) { return real_of(f)->pMethods->xSync(real_of(f), flags); },
      [](sqlite3_file* f, sqlite3_int64* n) { return real_of(f)->pMethods->xFileSize(real_of(f), n); },
      [](sqlite3_file* f, int l) { return real_of(f)->pMethods->xLock(real_of(f), l); },
      [](sqlite3_file* f, int l) { return real_of(f)->pMethods->xUnlock(real_of(f), l); },
      [](sqlite3_file* f, int* r) { return real_of(f)->pMethods->xCheckReservedLock(real_of(f), r); },
      [](sqlite3_file* f, int op, void* arg) { return real_of(f)->pMethods->xFileControl(real_of(f), op, arg); },
      [](sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); },
      [](sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); },
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // version 1: no shared memory, no mapping
  };
};

// An integrity check that cannot read a page of the copy has judged nothing: a failure
// outside the file's content, never a refusal of the file.
TEST_F(BackupInspectionTest, AnIntegrityCheckThatCannotReadAPageIsNoRefusal) {
  FailingReads::register_once();
  // SQLITE_OPEN_URI makes SQLite read the name as a URI; without it "?vfs=" would be taken as part
  // of the file name. The VFS has to be registered by then.
  auto file = Connection::open("file:" + backup_path().string() + "?vfs=" + FailingReads::kName,
                               SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
  ASSERT_TRUE(file.has_value()) << file.error().detail;
  // The schema is read while the disk still answers; the tables' pages are not.
  ASSERT_TRUE(query_int64(*file, "SELECT COUNT(*) FROM sqlite_master").has_value());
  FailingReads::arm(true);
  auto checked = require_integrity(*file);
  // Turned off before the assertions, because a failing ASSERT leaves the test at once and would
  // leave the reads failing for later users of this VFS.
  FailingReads::arm(false);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().kind, BackupError::Kind::Database) << checked.error().message;
  // Database alone could also mean bad content. This flag is what lets of_own_copy blame the
  // inspection's copy and not the chosen file.
  EXPECT_TRUE(checked.error().database.outside_the_content) << checked.error().database.detail;
}

TEST(BackupSchemaVersionTest, OnlyPlainSignedDecimalsParse) {
  EXPECT_EQ(parse_schema_version("5"), 5);
  EXPECT_EQ(parse_schema_version("+5"), 5);
  EXPECT_EQ(parse_schema_version("-12"), -12);
  // The smallest value has no positive counterpart in 64 bits, so a parser that reads the digits
  // first and negates afterwards would overflow here.
  EXPECT_EQ(parse_schema_version("-9223372036854775808"), INT64_MIN);
  // "٥" is a decimal digit in Unicode but not an ASCII one. The last text is one above the largest
  // value; with a minus sign the same digits are in range, as checked above.
  for (const char* text : {"", "+", "-", "+-5", "5 ", " 5", "5.0", "0x5", "٥", "9223372036854775808"}) {
    EXPECT_FALSE(parse_schema_version(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace tv
