// File names from text: only the unsafe characters replaced; and the name of a written
// file, with its fallback when the path ends in no valid name.
#include "base/file_name.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tv {
namespace {

TEST(FileNameTest, FileNamesLoseOnlyUnsafeCharacters) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2026-07", "2026-07"},
      {"20260715_093012", "20260715_093012"},
      {"a\"*/:<>?\\|b", "a_________b"},
      {"\x01\x1F \x7F", "__ _"},
      {"\xC2\x80\xC2\x9F\xC2\xA0", "__\xC2\xA0"},
      {" 支援 ", " 支援 "},
  };
  for (const auto& [text, sanitized] : cases) {
    std::string out = "x";
    sanitize_file_name(text, out);
    EXPECT_EQ(out, "x" + sanitized) << text;
  }
}

TEST(FileNameTest, WrittenFileNameFallsBackWhenThereIsNoValidName) {
  EXPECT_EQ(written_file_name("/tmp/記録.csv", "d.csv"), "記録.csv");
  EXPECT_EQ(written_file_name("/tmp/bad\xFF.csv", "d.csv"), "d.csv");
  EXPECT_EQ(written_file_name("/tmp/dir/", "d.csv"), "d.csv");
}

}  // namespace
}  // namespace tv
