// The UTF-8 reader: every well-formed length, every kind of ill-formed sequence, and
// sequences cut off by the end of the text.
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

struct ReadCase {
  std::string bytes;
  char32_t value;
  std::size_t length;
  bool well_formed;
};

// Each case is read at position 0; the text may go on after the sequence.
const ReadCase kReadCases[] = {
    // Well-formed: the smallest and largest value of each length, and around the surrogates.
    {"\x00", 0x00, 1, true},
    {"A", 0x41, 1, true},
    {"\x7F", 0x7F, 1, true},
    {"\xC2\x80", 0x80, 2, true},
    {"\xDF\xBF", 0x7FF, 2, true},
    {"\xE0\xA0\x80", 0x800, 3, true},
    {"\xE6\x97\xA5x", 0x65E5, 3, true},  // 日
    {"\xED\x9F\xBF", 0xD7FF, 3, true},
    {"\xEE\x80\x80", 0xE000, 3, true},
    {"\xEF\xBF\xBD", 0xFFFD, 3, true},
    {"\xEF\xBF\xBF", 0xFFFF, 3, true},
    {"\xF0\x90\x80\x80", 0x10000, 4, true},
    {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
    {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
    // Stray continuation bytes.
    {"\x80", 0xFFFD, 1, false},
    {"\xBF\x80", 0xFFFD, 1, false},
    // Overlong forms: of U+0000, of a space, of U+07FF, of U+FFFF.
    {"\xC0\x80", 0xFFFD, 1, false},
    {"\xC0\xA0", 0xFFFD, 1, false},
    {"\xC1\xBF", 0xFFFD, 1, false},
    {"\xE0\x80\xA0", 0xFFFD, 1, false},
    {"\xE0\x9F\xBF", 0xFFFD, 1, false},
    {"\xF0\x80\x80\xA0", 0xFFFD, 1, false},
    {"\xF0\x8F\xBF\xBF", 0xFFFD, 1, false},
    // Surrogates.
    {"\xED\xA0\x80", 0xFFFD, 1, false},
    {"\xED\xBF\xBF", 0xFFFD, 1, false},
    // Above U+10FFFF, and lead bytes of no sequence at all.
    {"\xF4\x90\x80\x80", 0xFFFD, 1, false},
    {"\xF5\x80\x80\x80", 0xFFFD, 1, false},
    {"\xF7\xBF\xBF\xBF", 0xFFFD, 1, false},
    {"\xF8\x88\x80\x80\x80", 0xFFFD, 1, false},
    {"\xF8\x80\x80\xA0", 0xFFFD, 1, false},
    {"\xFC\x80\x80\x80\x80\x80", 0xFFFD, 1, false},
    {"\xFE", 0xFFFD, 1, false},
    {"\xFF", 0xFFFD, 1, false},
    // A continuation byte missing: the maximal subpart ends before the byte that breaks it.
    {"\xC2\x41", 0xFFFD, 1, false},
    {"\xE3\x81\x41", 0xFFFD, 2, false},
    {"\xE3\x41\x81", 0xFFFD, 1, false},
    {"\xF0\x9F\x98\x41", 0xFFFD, 3, false},
    {"\xF0\x9F\xC2\x80", 0xFFFD, 2, false},
    // Cut off by the end of the text.
    {"\xC2", 0xFFFD, 1, false},
    {"\xE3", 0xFFFD, 1, false},
    {"\xE3\x81", 0xFFFD, 2, false},
    {"\xF0", 0xFFFD, 1, false},
    {"\xF0\x9F", 0xFFFD, 2, false},
    {"\xF0\x9F\x98", 0xFFFD, 3, false},
};

std::string hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
    out += ' ';
  }
  return out;
}

TEST(Utf8Test, ReadsEachSequenceByTheStrictRule) {
  for (const ReadCase& c : kReadCases) {
    const std::string bytes = c.bytes.empty() ? std::string(1, '\0') : c.bytes;
    const Utf8Char read = read_utf8(bytes, 0);
    EXPECT_EQ(read.value, c.value) << hex(bytes);
    EXPECT_EQ(read.length, c.length) << hex(bytes);
    EXPECT_EQ(read.well_formed, c.well_formed) << hex(bytes);
  }
}

TEST(Utf8Test, ReadsInsideATextAndStopsAtItsEnd) {
  const std::string text = "a\xE6\x97\xA5\xE3\x81";
  EXPECT_EQ(read_utf8(text, 1).value, 0x65E5u);
  EXPECT_EQ(read_utf8(text, 1).length, 3u);
  const Utf8Char cut = read_utf8(text, 4);  // the last two bytes of a three-byte sequence
  EXPECT_FALSE(cut.well_formed);
  EXPECT_EQ(cut.length, 2u);
  EXPECT_FALSE(read_utf8(text, 2).well_formed);  // the middle of 日
  EXPECT_EQ(read_utf8(text, 2).length, 1u);
}

TEST(Utf8Test, AWholeTextIsWellFormedOnlyWhenEverySequenceIs) {
  for (const ReadCase& c : kReadCases) {
    const std::string bytes = c.bytes.empty() ? std::string(1, '\0') : c.bytes;
    const bool whole = c.well_formed && c.length == bytes.size();
    if (c.length == bytes.size()) {
      EXPECT_EQ(is_well_formed_utf8(bytes), whole) << hex(bytes);
    }
    if (!c.well_formed) {
      EXPECT_FALSE(is_well_formed_utf8("ok " + bytes + " ok")) << hex(bytes);
    }
  }
  EXPECT_TRUE(is_well_formed_utf8(""));
  EXPECT_TRUE(is_well_formed_utf8("支援記録_2026-07.csv"));
  EXPECT_TRUE(is_well_formed_utf8("\U0001F600\U0010FFFF"));
}

TEST(Utf8Test, ReplacesEachMaximalIllFormedSubpartByOneReplacementCharacter) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"", ""},
      {"plain 日本 \U0001F600", "plain 日本 \U0001F600"},
      {"data\xFF\xE3\x81x", "data" + r + r + "x"},
      {"\xC0\xA0", r + r},               // an overlong form: two bytes, neither a subpart of more
      {"\xED\xA0\x80", r + r + r},       // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},
      {"\xF0\x9F\x98", r},               // one cut-off sequence is one replacement
      {"\xF0\x9F\x98\x41", r + "A"},
      {"\x80\x80", r + r},
      {"a\xE3\x81\xE3\x81\x82", "a" + r + "\xE3\x81\x82"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(replace_ill_formed_utf8(c.in), c.out) << hex(c.in);
    EXPECT_TRUE(is_well_formed_utf8(replace_ill_formed_utf8(c.in))) << hex(c.in);
  }
}

}  // namespace
}  // namespace tv
