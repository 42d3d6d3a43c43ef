// CSV cells: quoted only when they must be, quotes doubled, line breaks kept; and a line
// of cells with its commas and CR LF.
#include "store/csv_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tv {
namespace {

std::string cell_of(std::string_view text) {
  ByteBuffer out;
  EXPECT_TRUE(append_csv_field(out, text, ""));
  return std::string(out.view());
}

TEST(CsvTextTest, CellsAreQuotedOnlyWhenNeeded) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"  先頭に空白 ", "  先頭に空白 "},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"a\nb", "\"a\nb\""},
      {"a\rb", "\"a\rb\""},
      {"a\r\nb", "\"a\r\nb\""},
      {"tab\tsemi;", "tab\tsemi;"},
  };
  for (const auto& [text, cell] : cases) EXPECT_EQ(cell_of(text), cell) << text;

  // Seventeen cells, the first needing quotes, all empty but the first and the last.
  ByteBuffer line;
  for (int i = 0; i < 17; ++i) {
    const std::string_view text = i == 0 ? "x,y" : i == 16 ? "z" : "";
    ASSERT_TRUE(append_csv_field(line, text, i == 16 ? "\r\n" : ","));
  }
  EXPECT_EQ(line.view(), "\"x,y\",,,,,,,,,,,,,,,,z\r\n");
}

}  // namespace
}  // namespace tv
