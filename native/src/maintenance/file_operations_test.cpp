// The real file operations where their meaning matters to the restore: which rename
// replaces and which keeps, links seen with and without following, and not-found.
#include "maintenance/file_operations.h"

#include <gtest/gtest.h>

#include <fstream>

#include "maintenance/backup_test_files.h"
#include "store/test_folder.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

class FileOperationsTest : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& content) {
    std::ofstream(folder_ / name, std::ios::binary) << content;
    return folder_ / name;
  }
  test::TempFolder folder_;
  FileOperations& files_ = system_file_operations();
};

TEST_F(FileOperationsTest, RenameReplacingTakesThePlaceOfTheTargetAndRenameKeepingRefuses) {
  const fs::path old_file = write("old", "old");
  ASSERT_TRUE(files_.rename_replacing(write("new", "new"), old_file).has_value());
  EXPECT_EQ(test::file_bytes(old_file), "new");
  EXPECT_FALSE(fs::exists(folder_ / "new"));

  auto kept = files_.rename_keeping(write("other", "other"), old_file);
  ASSERT_FALSE(kept.has_value());
  EXPECT_EQ(kept.error(), std::errc::file_exists);
  EXPECT_EQ(test::file_bytes(old_file), "new");
  EXPECT_EQ(test::file_bytes(folder_ / "other"), "other");
  ASSERT_TRUE(files_.rename_keeping(folder_ / "other", folder_ / "free").has_value());
  EXPECT_EQ(test::file_bytes(folder_ / "free"), "other");
}

TEST_F(FileOperationsTest, MetadataFollowsLinksAndLinkMetadataDoesNot) {
  const fs::path file = write("file", "12345");
  fs::create_symlink(file, folder_ / "link");
  EXPECT_EQ(files_.metadata(folder_ / "link")->type, FileMetadata::Type::Regular);
  EXPECT_EQ(files_.metadata(folder_ / "link")->size, 5u);
  EXPECT_EQ(files_.link_metadata(folder_ / "link")->type, FileMetadata::Type::Link);
  EXPECT_EQ(files_.link_metadata(folder_.path())->type, FileMetadata::Type::Directory);
  auto missing = files_.link_metadata(folder_ / "missing");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(is_not_found(missing.error()));
}

TEST_F(FileOperationsTest, CopyRefusesAnExistingTargetAndRemoveRefusesNothing) {
  const fs::path source = write("source", "data");
  ASSERT_TRUE(files_.copy_file(source, folder_ / "copy").has_value());
  EXPECT_EQ(test::file_bytes(folder_ / "copy"), "data");
  EXPECT_FALSE(files_.copy_file(source, folder_ / "copy").has_value());
  ASSERT_TRUE(files_.flush_file(folder_ / "copy").has_value());
  ASSERT_TRUE(files_.flush_folder(folder_.path()).has_value());
  ASSERT_TRUE(files_.remove_file(folder_ / "copy").has_value());
  EXPECT_TRUE(is_not_found(files_.remove_file(folder_ / "copy").error()));
  ASSERT_TRUE(files_.create_folders(folder_ / "a" / "b").has_value());
  ASSERT_TRUE(files_.create_folders(folder_ / "a" / "b").has_value());
}

}  // namespace
}  // namespace tv
