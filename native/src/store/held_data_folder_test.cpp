// A data folder held by its descriptor: the store reaches the database file, and SQLite
// its journal, through that descriptor, so a folder moved away takes every write with it
// and a folder put at its path receives none; the store meanwhile answers its data-folder
// failure, and works again once the folder is back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "store/database.h"
#include "store/test_folder.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

std::int64_t user_rows(Connection& db) {
  auto count = count_table_rows(db, "users");
  EXPECT_TRUE(count.has_value());
  return count.value_or(-1);
}

TEST(HeldDataFolderTest, TheFilesAreReachedThroughTheDescriptorAndTheStatusNamesTheFolder) {
  test::TempFolder temp;
  const fs::path folder = temp / "data";
  fs::create_directory(folder);
  test::HeldDataFolder held(folder);
  auto paths = held.source().data_folder_paths();
  ASSERT_TRUE(paths.has_value());
  EXPECT_EQ(paths->named, folder);
  EXPECT_EQ(paths->files, fs::path("/proc/self/fd/" + std::to_string(held.descriptor())));
  auto status = initialize_database(held.source());
  ASSERT_TRUE(status.has_value()) << status.error().detail;
  EXPECT_EQ(status->database_folder_path, folder.string());
  EXPECT_TRUE(fs::exists(folder / kDatabaseFileName));
}

// A descriptor that does not hold the locked folder is not used: the files are then
// reached by the folder's name.
TEST(HeldDataFolderTest, ADescriptorThatLeadsElsewhereIsNotUsedForPaths) {
  test::TempFolder temp;
  const fs::path folder = temp / "data";
  fs::create_directories(folder);
  fs::create_directories(temp / "other");
  test::HeldDataFolder locked(folder);
  test::HeldDataFolder other(temp / "other");
  struct stat opened {};
  ASSERT_EQ(::stat(folder.c_str(), &opened), 0);
  DataFolderSource source = test::data_folder_at(folder);
  source.pin_to(FolderIdentity{opened.st_dev, opened.st_ino}, other.descriptor());
  auto paths = source.data_folder_paths();
  ASSERT_TRUE(paths.has_value());
  EXPECT_EQ(paths->files, folder);
  ASSERT_TRUE(initialize_database(source).has_value());
  EXPECT_TRUE(fs::exists(folder / kDatabaseFileName));
  EXPECT_TRUE(fs::is_empty(temp / "other"));
}

TEST(HeldDataFolderTest, AWriteAfterTheFolderWasSwappedForAStandInLandsInTheHeldFolder) {
  test::TempFolder temp;
  const fs::path folder = temp / "data";
  const fs::path moved = temp / "moved";
  fs::create_directory(folder);
  test::HeldDataFolder held(folder);
  auto db = open_database(held.source());
  ASSERT_TRUE(db.has_value()) << db.error().detail;

  fs::rename(folder, moved);
  fs::create_directory(folder);  // the stand-in
  // The open connection writes on: the file and its journal are the held folder's.
  ASSERT_TRUE(db->exec("INSERT INTO users (user_code, display_name, status) VALUES ('U-0001', 'さくら', 'active')")
                  .has_value());
  EXPECT_EQ(user_rows(*db), 1);
  EXPECT_TRUE(fs::is_empty(folder)) << "the stand-in received a file";

  // A new command answers the data-folder failure, without touching either folder.
  auto refused = open_database(held.source());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, DatabaseError::Kind::Path);
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_FALSE(fs::exists(moved / (std::string(kDatabaseFileName) + "-journal")));

  // Back in place, the folder is the store's again, with the write in it.
  db = std::unexpected(DatabaseError{});
  fs::remove(folder);
  fs::rename(moved, folder);
  auto again = open_database(held.source());
  ASSERT_TRUE(again.has_value()) << again.error().detail;
  EXPECT_EQ(user_rows(*again), 1);
}

TEST(HeldDataFolderTest, ADeletedFolderIsNeverMadeAnew) {
  test::TempFolder temp;
  const fs::path folder = temp / "data";
  fs::create_directory(folder);
  test::HeldDataFolder held(folder);
  ASSERT_TRUE(initialize_database(held.source()).has_value());
  auto db = open_database(held.source());
  ASSERT_TRUE(db.has_value());
  fs::remove_all(folder);
  // The connection's next write needs a journal in a folder that no longer exists.
  EXPECT_FALSE(db->exec("INSERT INTO users (user_code, display_name, status) VALUES ('U-0001', 'さくら', 'active')")
                   .has_value());
  EXPECT_FALSE(open_database(held.source()).has_value());
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace tv
