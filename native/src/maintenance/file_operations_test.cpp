// The real file operations where their meaning matters to the restore: which rename
// replaces and which keeps, links seen with and without following, and not-found.
#include "maintenance/file_operations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "maintenance/backup_test_files.h"
#include "maintenance/failing_file_operations.h"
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

// A copy is a restore's private candidate, which becomes the live file: it is 0600
// whatever the mode of the file it copies (a backup on a share that shows it to everybody
// must not hand the live file to another account).
TEST_F(FileOperationsTest, ACopyIsPrivateWhateverTheSourcesMode) {
  for (const fs::perms mode : {fs::perms::owner_read | fs::perms::group_read, fs::perms::all,
                               fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read}) {
    const fs::path source = write("source", "data");
    fs::permissions(source, mode);
    const fs::path copy = folder_ / "copy";
    ASSERT_TRUE(files_.copy_file(source, copy).has_value());
    EXPECT_EQ(fs::status(copy).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(test::file_bytes(copy), "data");
    fs::remove(copy);
    fs::permissions(source, fs::perms::owner_all);
    fs::remove(source);
  }
}

// The folders it makes are those of the data folder: 0700 whatever the umask, and one
// that exists keeps its mode.
TEST_F(FileOperationsTest, FoldersAreMadePrivate) {
  const mode_t old_mask = ::umask(002);
  const auto made = files_.create_folders(folder_ / "a" / "b");
  ::umask(old_mask);
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(fs::status(folder_ / "a").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(folder_ / "a" / "b").permissions(), fs::perms::owner_all);
  fs::permissions(folder_ / "a", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  ASSERT_TRUE(files_.create_folders(folder_ / "a" / "c").has_value());
  EXPECT_EQ(fs::status(folder_ / "a").permissions(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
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

// A file system with neither RENAME_NOREPLACE nor hard links (exFAT through FUSE): the
// rename that keeps an existing target looks for it first, a link counting as one.
TEST_F(FileOperationsTest, RenameKeepingWithoutNoReplaceOrHardLinksLooksFirst) {
  for (const std::errc link_error : {std::errc::operation_not_permitted, std::errc::operation_not_supported}) {
    test::FailingFileOperations files;
    files.fail_every("rename_no_replace", std::errc::invalid_argument);
    files.fail_every("hard_link", link_error);
    const fs::path kept = write("kept", "kept");
    fs::create_symlink(folder_ / "nowhere", folder_ / "dangling");
    for (const fs::path& taken : {kept, folder_ / "dangling"}) {
      auto refused = files.rename_keeping(write("new", "new"), taken);
      ASSERT_FALSE(refused.has_value());
      EXPECT_EQ(refused.error(), std::errc::file_exists);
    }
    EXPECT_EQ(test::file_bytes(kept), "kept");
    EXPECT_TRUE(fs::is_symlink(folder_ / "dangling"));
    ASSERT_TRUE(files.rename_keeping(folder_ / "new", folder_ / "free").has_value());
    EXPECT_EQ(test::file_bytes(folder_ / "free"), "new");
    EXPECT_FALSE(fs::exists(folder_ / "new"));
    fs::remove(folder_ / "free");
    fs::remove(folder_ / "dangling");
  }
  // Any other failure of the link is the answer.
  test::FailingFileOperations files;
  files.fail_every("rename_no_replace", std::errc::function_not_supported);
  files.fail_every("hard_link", std::errc::no_space_on_device);
  auto failed = files.rename_keeping(write("new", "new"), folder_ / "free");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), std::errc::no_space_on_device);
  EXPECT_FALSE(fs::exists(folder_ / "free"));
}

TEST_F(FileOperationsTest, AnUnnamedFileGetsItsNameOnlyWhereNothingIs) {
  auto file = files_.create_unnamed_file(folder_.path());
  if (!file) GTEST_SKIP() << "no O_TMPFILE here: " << file.error().message();
  ASSERT_TRUE(files_.write_file(*file, "bytes").has_value());
  ASSERT_TRUE(files_.flush_open_file(*file).has_value());
  const fs::path taken = write("taken", "taken");
  auto refused = files_.name_unnamed_file(*file, taken);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), std::errc::file_exists);
  ASSERT_TRUE(files_.name_unnamed_file(*file, folder_ / "named").has_value());
  EXPECT_EQ(test::file_bytes(folder_ / "named"), "bytes");
  EXPECT_EQ(test::file_bytes(taken), "taken");
}

}  // namespace
}  // namespace tv
