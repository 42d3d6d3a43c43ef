// Files written beside their target and renamed into place: a target name as long as the
// file system allows, a link at the target, and a file given up.
#include "maintenance/pending_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "maintenance/backup_test_files.h"
#include "store/test_folder.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(PendingFileTest, ATargetNameOfTheLongestLengthIsStillWritten) {
  test::TempFolder folder;
  std::string name;
  while (name.size() + 3 <= 250) name += "記";  // 249 bytes of three-byte characters
  name += ".csv";
  const fs::path target = folder / name;
  auto pending = PendingFile::create_beside(target, ".csv_tmp_", PendingContent::Plain, system_file_operations());
  ASSERT_TRUE(pending.has_value()) << pending.error().message();
  EXPECT_LT(pending->temp_path().filename().native().size(), 128u);
  ASSERT_TRUE(pending->write("content").has_value());
  ASSERT_TRUE(pending->place(ExistingTarget::Replace).has_value());
  EXPECT_EQ(test::file_bytes(target), "content");
  EXPECT_EQ(entries_in(folder.path()), 1u);
}

TEST(PendingFileTest, ALinkAtTheTargetIsReplacedAndAGivenUpFileLeavesNothing) {
  test::TempFolder folder;
  { std::ofstream(folder / "elsewhere") << "kept"; }
  fs::create_symlink(folder / "elsewhere", folder / "target");
  {
    auto given_up = PendingFile::create_beside(folder / "target", ".t_", PendingContent::Plain, system_file_operations());
    ASSERT_TRUE(given_up.has_value());
    ASSERT_TRUE(given_up->write("half").has_value());
  }
  EXPECT_EQ(entries_in(folder.path()), 2u);
  auto pending = PendingFile::create_beside(folder / "target", ".t_", PendingContent::Plain, system_file_operations());
  ASSERT_TRUE(pending.has_value());
  ASSERT_TRUE(pending->write("new").has_value());
  ASSERT_TRUE(pending->place(ExistingTarget::Replace).has_value());
  EXPECT_FALSE(fs::is_symlink(folder / "target"));
  EXPECT_EQ(test::file_bytes(folder / "target"), "new");
  EXPECT_EQ(test::file_bytes(folder / "elsewhere"), "kept");
}

}  // namespace
}  // namespace tv
