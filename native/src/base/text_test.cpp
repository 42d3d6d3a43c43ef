// Trimming by the White_Space set and character counts.
#include "base/text.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(TextTest, TrimsEveryWhiteSpaceCharacterAtBothEndsOnly) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"  a b  ", "a b"},
      {"\t\n\v\f\r a \r\n", "a"},
      {"\u3000山田\u3000太郎\u3000", "山田\u3000太郎"},
      {"\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u0085x\u00a0", "x"},
      {"\u200bx\u200b", "\u200bx\u200b"},  // zero-width space has no White_Space property
      {"\u3000\u3000", ""},
      {"", ""},
      {"日本", "日本"},
      {"\xff a \xff", "\xff a \xff"},  // invalid bytes are kept, never split
      // Overlong forms of a space, a tab and U+0085 are no white space.
      {"\xC0\xA0" "a" "\xE0\x80\xA0", "\xC0\xA0" "a" "\xE0\x80\xA0"},
      {"\xC0\x89" "a" "\xF0\x80\x80\xA0", "\xC0\x89" "a" "\xF0\x80\x80\xA0"},
      {" \xE0\x82\x85 ", "\xE0\x82\x85"},
      {" \xE3\x81", "\xE3\x81"},  // a sequence cut off at the end is kept whole
  };
  for (const Case& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

TEST(TextTest, OnlyTheEmptyTextBecomesNull) {
  EXPECT_EQ(null_if_empty(""), std::nullopt);
  EXPECT_EQ(null_if_empty(" "), std::optional<std::string>(" "));
  EXPECT_EQ(null_if_empty(std::string(1, '\0')), std::optional<std::string>(std::string(1, '\0')));
  EXPECT_EQ(null_if_empty("メモ"), std::optional<std::string>("メモ"));
}

TEST(TextTest, CountsCharactersNotBytes) {
  EXPECT_EQ(count_characters(""), 0u);
  EXPECT_EQ(count_characters("abc"), 3u);
  EXPECT_EQ(count_characters("山田太郎"), 4u);
  EXPECT_EQ(count_characters("\U0001F600x"), 2u);  // one character outside the BMP
}

}  // namespace
}  // namespace tv
