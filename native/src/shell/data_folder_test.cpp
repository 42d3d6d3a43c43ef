// Tests of the naming of the per-user application data folder.
#include "shell/data_folder.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(DataFolder, IsTheIdentifierUnderTheUserDataFolder) {
  auto folder = data_folder_under("/home/staff/.local/share");
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(*folder, std::filesystem::path("/home/staff/.local/share/com.torvanelis.quamo"));
}

TEST(DataFolder, FailsWithoutAnAbsoluteUserDataFolder) {
  for (const char* base : {static_cast<const char*>(nullptr), "", "relative/share"}) {
    EXPECT_FALSE(data_folder_under(base).has_value()) << (base ? base : "(null)");
  }
}

}  // namespace
}  // namespace tv
