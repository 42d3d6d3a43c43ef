// Start-up removal of leftovers: exactly the candidates, their journals and the backup
// temporaries go, in the data folder and its safety copy folder; every other file, every
// folder and every link stays, and a link is never followed.
#include "maintenance/leftover_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "maintenance/backup_restore.h"
#include "store/database.h"
#include "store/test_folder.h"

namespace tv {

namespace {

namespace fs = std::filesystem;

// Checks a name predicate and two removal calls, one taking a path and the other an open folder
// descriptor. The predicate is run over tables of names paired with the expected answer, without
// touching the disk. The removal tests fill temporary folders with one-byte files made by the
// helper below, make a removal call, then look at which paths remain. The helper creates a file
// but no parent folder, so each test has to make its subfolders before it fills them.
void touch(const fs::path& path) { std::ofstream(path, std::ios::binary) << "x"; }

TEST(LeftoverFileNameTest, RecognisesOurPatternsOnly) {
  // Most refused names differ from an accepted one in a single part. ".backup_tmp_1765000000_",
  // for example, has the prefix, the digits and the underscore, but nothing is left after them,
  // and the form needs at least one more character.
  const std::vector<std::pair<std::string, bool>> cases{
      {"restore_candidate_1765000000.sqlite3", true},
      {"restore_candidate_1765000000.sqlite3-journal", true},
      {"restore_candidate_1765000000.sqlite3-wal", true},
      {"restore_candidate_1765000000.sqlite3-shm", true},
      {".backup_tmp_1765000000_backup.tvb", true},               // the earlier form
      {".backup_tmp_1765000000_4242_7_backup.tvb", true},        // the current form
      {".backup_tmp_1765000000_4242_7_backup.tvb-journal", true},
      {".backup_tmp_1765000000_トルバネル_before_restore_1.tvb", true},
      {std::string(kDatabaseFileName), false},
      {std::string(kDatabaseFileName) + "-wal", false},
      {"developer.log", false},
      {"トルバネル_before_restore_1765000000.tvb", false},
      {"restore_candidate_.sqlite3", false},
      {"restore_candidate_abc.sqlite3", false},
      {"restore_candidate_1.sqlite3.bak", false},
      {"restore_candidate_1.sqlite3-journal2", false},
      {"restore_candidate_1.db", false},
      {"xrestore_candidate_1.sqlite3", false},
      {".backup_tmp_", false},
      {".backup_tmp_1765000000_", false},
      {".backup_tmp_x_backup.tvb", false},
      {".backup_tmp_1765000000", false},
      {"backup_tmp_1765000000_backup.tvb", false},
      {"backup.tvb", false},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(is_leftover_file_name(name), expected) << name;
}

TEST(RemoveLeftoverFilesTest, RemovesLeftoversInBothFoldersAndNothingElse) {
  test::TempFolder data;
  test::TempFolder outside;
  const fs::path safety = data / std::string(kSafetyFolderName);
  fs::create_directory(safety);

  // The timestamps differ on purpose: the -wal and -shm names end in 1 with no main candidate
  // beside them, so a side file has to be recognised by its own name.
  const std::vector<fs::path> leftovers{
      data / "restore_candidate_1765000000.sqlite3",
      data / "restore_candidate_1765000000.sqlite3-journal",
      data / "restore_candidate_1765000001.sqlite3-wal",
      data / "restore_candidate_1765000001.sqlite3-shm",
      data / ".backup_tmp_1765000000_4242_1_x.tvb",
      safety / ".backup_tmp_1765000000_トルバネル_before_restore_1765000000.tvb",
      safety / ".backup_tmp_1765000000_4242_2_トルバネル_before_restore_1765000000.tvb-journal",
  };
  // The last entry has a full leftover name and survives only because it lies outside the data
  // folder. It is also what the first link below points to.
  const std::vector<fs::path> kept{
      data / std::string(kDatabaseFileName),
      data / (std::string(kDatabaseFileName) + "-wal"),
      data / "developer.log",
      data / "restore_candidate_1.sqlite3.bak",
      data / "notes.txt",
      safety / "トルバネル_before_restore_1765000000.tvb",
      outside / "restore_candidate_9.sqlite3",
  };
  for (const fs::path& path : leftovers) touch(path);
  for (const fs::path& path : kept) touch(path);
  // A folder of a leftover's name, and links of leftover names to a file and to a
  // folder outside: the links stay and so does what they name.
  fs::create_directory(data / "restore_candidate_5.sqlite3");
  touch(data / "restore_candidate_5.sqlite3" / "inner.txt");
  // After the prefix this name reads as the digits "1", an underscore and "link", so it passes the
  // name check. Only the entry's type keeps it.
  fs::create_symlink(outside / "restore_candidate_9.sqlite3", data / ".backup_tmp_1_link");
  fs::create_symlink(outside.path(), safety / "restore_candidate_7.sqlite3");

  remove_leftover_files(data.path());

  // symlink_status looks at the entry itself, so even a dangling link left at one of these paths
  // would count as still there.
  for (const fs::path& path : leftovers) EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
  for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(data / "restore_candidate_5.sqlite3" / "inner.txt"));
  EXPECT_TRUE(fs::is_symlink(data / ".backup_tmp_1_link"));
  EXPECT_TRUE(fs::is_symlink(safety / "restore_candidate_7.sqlite3"));
}

TEST(RemoveLeftoverFilesTest, NeverEntersASafetyFolderThatIsALink) {
  test::TempFolder data;
  test::TempFolder outside;
  // The name matches, so the file would be removed if the linked folder were entered.
  touch(outside / "restore_candidate_1765000000.sqlite3");
  fs::create_directory_symlink(outside.path(), data / std::string(kSafetyFolderName));

  remove_leftover_files(data.path());

  EXPECT_TRUE(fs::exists(outside / "restore_candidate_1765000000.sqlite3"));
}

// The two calls cover a path that does not exist and one that names a plain file; neither can be
// listed as a folder.
TEST(RemoveLeftoverFilesTest, AMissingOrUnreadableFolderIsNoFailure) {
  test::TempFolder data;
  remove_leftover_files(data / "missing");
  touch(data / "a file");
  remove_leftover_files(data / "a file");
  EXPECT_TRUE(fs::exists(data / "a file"));
}

TEST(LeftoverFileNameTest, AnExportsTemporaryIsALeftoverToo) {
  // The second row has only one number before the name and still counts, because the form asks for
  // just one run of digits. ".csv_tmp_records.csv" has none and is refused.
  const std::vector<std::pair<std::string, bool>> cases{
      {".csv_tmp_1765000000_4242_7_records.csv", true},
      {".csv_tmp_1765000000_records.csv", true},
      {".csv_tmp_1765000000_", false},
      {".csv_tmp_records.csv", false},
      {"csv_tmp_1765000000_records.csv", false},
      {"records.csv", false},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(is_leftover_file_name(name), expected) << name;
}

// By the held descriptor, the folder's own leftovers go wherever it was moved, and a
// folder put at its old path with leftover names in it is not touched.
TEST(RemoveLeftoverFilesTest, TheHeldFolderIsCleanedWhereverItIsAndNoOtherFolder) {
  test::TempFolder temp;
  const fs::path data = temp / "data";
  const fs::path moved = temp / "moved";
  fs::create_directories(data / std::string(kSafetyFolderName));
  // Opened before the rename: the descriptor stays with the folder itself, while the path "data"
  // soon names a different one.
  const int held = ::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  fs::rename(data, moved);
  fs::create_directories(data / std::string(kSafetyFolderName));
  const std::vector<std::string> names{"restore_candidate_1765000000.sqlite3", ".csv_tmp_1765000000_1_7_x.csv",
                                       ".backup_tmp_1765000000_1_2_x.tvb-journal"};
  // Three names at two levels in two folders make twelve files, of which the six under "moved"
  // must go and the six under "data" must stay.
  for (const fs::path& folder : {moved, data}) {
    for (const std::string& name : names) {
      touch(folder / name);
      touch(folder / std::string(kSafetyFolderName) / name);
    }
  }
  touch(moved / "developer.log");

  remove_leftover_files_at(held);
  ::close(held);

  for (const std::string& name : names) {
    EXPECT_FALSE(fs::exists(moved / name)) << name;
    EXPECT_FALSE(fs::exists(moved / std::string(kSafetyFolderName) / name)) << name;
    // Removal that went by the old path would empty this folder instead.
    EXPECT_TRUE(fs::exists(data / name)) << name;
    EXPECT_TRUE(fs::exists(data / std::string(kSafetyFolderName) / name)) << name;
  }
  EXPECT_TRUE(fs::exists(moved / "developer.log"));
}

}  // namespace
}  // namespace tv
