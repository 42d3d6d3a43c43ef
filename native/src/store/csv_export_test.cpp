// The small rules of the CSV export on their own: cell escaping, file-name sanitising,
// file URLs and the name of a written file. The export end to end is proved through the
// dispatcher, beside the export command.
#include "store/csv_export.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tv {
namespace {

TEST(CsvFormatTest, CellsAreQuotedOnlyWhenNeeded) {
  // Only a comma, a double quote, CR or LF calls for quotes, so outer spaces, tabs and semicolons
  // pass unchanged. A lone quote becomes four characters: itself doubled, between the two
  // enclosing ones.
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
  for (const auto& [text, cell] : cases) EXPECT_EQ(escape_csv_field(text), cell) << text;

  // Cells left unset are empty views and add nothing but their comma: 17 cells give 16 commas, and
  // CR LF ends the line in place of a seventeenth.
  std::array<std::string_view, kSupportRecordCsvColumnCount> cells{};
  cells[0] = "x,y";
  cells[16] = "z";
  EXPECT_EQ(format_csv_line(cells), "\"x,y\",,,,,,,,,,,,,,,,z\r\n");
}

TEST(CsvFormatTest, FileNamesLoseOnlyUnsafeCharacters) {
  // Replacement goes by character, not by byte: the two-byte U+0080 and U+009F give one underscore
  // each, while U+00A0, just past that control range, stays.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2026-07", "2026-07"},
      {"20260715_093012", "20260715_093012"},
      {"a\"*/:<>?\\|b", "a_________b"},
      {"\x01\x1F \x7F", "__ _"},
      {"\xC2\x80\xC2\x9F\xC2\xA0", "__\xC2\xA0"},
      {" 支援 ", " 支援 "},
  };
  for (const auto& [text, sanitized] : cases) {
    // The buffer starts with text in it to prove that the name is appended and does not overwrite
    // what is there.
    std::string out = "x";
    sanitize_file_name(text, out);
    EXPECT_EQ(out, "x" + sanitized) << text;
  }
  EXPECT_EQ(support_record_csv_file_name("2026-07"), "支援記録_2026-07.csv");
}

TEST(CsvFormatTest, OnlyLocalFileUrlsGiveAPath) {
  // The host must be empty or exactly localhost in any letter case, so localhost.example is
  // refused. A percent sign without two hex digits stays literal, and a decoded NUL refuses the
  // whole URL.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"file:///home/a/b.csv", "/home/a/b.csv"},
      {"file://localhost/home/a/b.csv", "/home/a/b.csv"},
      {"FILE://LocalHost/home/a.csv", "/home/a.csv"},
      {"file:/home/a.csv", "/home/a.csv"},
      {"file:///home/%E6%94%AF%E6%8F%B4.csv", "/home/支援.csv"},
      {"file:///home/100%.csv", "/home/100%.csv"},
      {"file:///home/a.csv?x=1#top", "/home/a.csv"},
      {"file://server/share/a.csv", std::nullopt},
      {"file://localhost.example/a.csv", std::nullopt},
      {"file://", std::nullopt},
      {"file:a.csv", std::nullopt},
      {"file:///a%00b.csv", std::nullopt},
      {"smb://server/share/a.csv", std::nullopt},
      {"/home/a.csv", std::nullopt},
  };
  for (const auto& [url, path] : cases) {
    const auto got = file_url_to_path(url);
    EXPECT_EQ(got.has_value(), path.has_value()) << url;
    if (got && path) {
      EXPECT_EQ(got->string(), *path) << url;
    }
  }
}

TEST(CsvFormatTest, WrittenFileNameFallsBackWhenThereIsNoValidName) {
  // A path ending in a slash has no last component, and 0xFF occurs in no UTF-8 text, so both take
  // the fallback.
  EXPECT_EQ(written_file_name("/tmp/記録.csv", "d.csv"), "記録.csv");
  EXPECT_EQ(written_file_name("/tmp/bad\xFF.csv", "d.csv"), "d.csv");
  EXPECT_EQ(written_file_name("/tmp/dir/", "d.csv"), "d.csv");
}

}  // namespace
}  // namespace tv
