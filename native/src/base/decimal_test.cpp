// Decimal numbers: the digit run, the signs each caller allows, and the edges of range.
#include "base/decimal.h"

#include <gtest/gtest.h>

#include <string>

namespace tv {
namespace {

// Usable while compiling, as the version check needs.
static_assert(parse_decimal_int64("-42", DecimalSign::PlusOrMinus) == -42);
// The run ends at the '.', the first byte that is no digit, so the length is 2 and what follows is
// left to the caller.
static_assert(read_decimal_digits("12.3").length == 2);

TEST(DecimalTest, ReadsTheDigitRunAtTheFront) {
  struct Case {
    std::string text;
    std::size_t length;
    std::uint64_t value;
    bool overflow;
  };
  // The two 20-digit rows lie on either side of the limit. Before the last digit the value is
  // 1844674407370955161 in both; (max - 5) / 10 is that same number, so the 5 is taken, while (max
  // - 6) / 10 is one less, so the 6 overflows. After an overflow the digits are still counted but
  // the value stays 0, hence length 23 in the long row.
  const Case cases[] = {
      {"", 0, 0, false},
      {"x1", 0, 0, false},
      {"+1", 0, 0, false},
      {"0", 1, 0, false},
      {"007,", 3, 7, false},
      {"19456,t=2", 5, 19456, false},
      {"18446744073709551615", 20, 18446744073709551615ull, false},
      {"18446744073709551616", 20, 0, true},
      {"99999999999999999999999x", 23, 0, true},  // the run is read to its end
      {"１２", 0, 0, false},                       // full-width digits are no digits
  };
  for (const Case& c : cases) {
    const DecimalDigits digits = read_decimal_digits(c.text);
    EXPECT_EQ(digits.length, c.length) << c.text;
    EXPECT_EQ(digits.value, c.value) << c.text;
    EXPECT_EQ(digits.overflow, c.overflow) << c.text;
  }
}

TEST(DecimalTest, ParsesAWholeSignedNumberWithTheSignsAllowed) {
  using S = DecimalSign;
  struct Case {
    std::string text;
    S signs;
    std::optional<std::int64_t> value;
  };
  // The range is lopsided: 9223372036854775808 is one above the largest positive value, so it
  // passes only behind a minus and comes back as INT64_MIN. 18446744073709551616 reads as value 0
  // and is refused by its overflow flag alone. The text with a NUL is built with an explicit
  // length, since a plain literal would end before the NUL and pass as 1.
  const Case cases[] = {
      {"15", S::PlusOrMinus, 15},
      {"+15", S::PlusOrMinus, 15},
      {"-15", S::PlusOrMinus, -15},
      {"-0", S::PlusOrMinus, 0},
      {"000120", S::PlusOrMinus, 120},
      {"9223372036854775807", S::PlusOrMinus, INT64_MAX},
      {"-9223372036854775808", S::PlusOrMinus, INT64_MIN},
      {"9223372036854775808", S::PlusOrMinus, std::nullopt},
      {"-9223372036854775809", S::PlusOrMinus, std::nullopt},
      {"18446744073709551616", S::PlusOrMinus, std::nullopt},
      {"", S::PlusOrMinus, std::nullopt},
      {"+", S::PlusOrMinus, std::nullopt},
      {"-", S::PlusOrMinus, std::nullopt},
      {"+-1", S::PlusOrMinus, std::nullopt},
      {"-+1", S::PlusOrMinus, std::nullopt},
      {"--1", S::PlusOrMinus, std::nullopt},
      {"++1", S::PlusOrMinus, std::nullopt},
      {" 1", S::PlusOrMinus, std::nullopt},
      {"1 ", S::PlusOrMinus, std::nullopt},
      {"1.0", S::PlusOrMinus, std::nullopt},
      {"1e3", S::PlusOrMinus, std::nullopt},
      {"0x10", S::PlusOrMinus, std::nullopt},
      {std::string("1\0", 2), S::PlusOrMinus, std::nullopt},
      {"+7", S::Plus, 7},
      {"-7", S::Plus, std::nullopt},
      {"7", S::None, 7},
      {"+7", S::None, std::nullopt},
      {"-7", S::None, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_decimal_int64(c.text, c.signs), c.value) << c.text;
}

TEST(DecimalTest, ParsesAWholeUnsignedNumberUpToItsLimit) {
  using S = DecimalSign;
  struct Case {
    std::string text;
    S signs;
    std::uint64_t max;
    std::optional<std::uint64_t> value;
  };
  constexpr std::uint64_t kAll = UINT64_MAX;
  // The limit itself is taken and one more is not: 65535 passes, 65536 fails. 18446744073709551616
  // needs the overflow flag, since its value of 0 would be within the limit. A minus is not
  // removed, so it leaves a digit run of length 0.
  const Case cases[] = {
      {"65535", S::None, 65535, 65535},
      {"65536", S::None, 65535, std::nullopt},
      {"0", S::None, 65535, 0},
      {"+1", S::None, 65535, std::nullopt},
      {"+12", S::Plus, 12, 12},
      {"13", S::Plus, 12, std::nullopt},
      {"-1", S::Plus, kAll, std::nullopt},
      {"-1", S::PlusOrMinus, kAll, std::nullopt},  // never a minus for an unsigned number
      {"+", S::Plus, kAll, std::nullopt},
      {"", S::None, kAll, std::nullopt},
      {"18446744073709551615", S::None, kAll, kAll},
      {"18446744073709551616", S::None, kAll, std::nullopt},
      {"1a", S::None, kAll, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_decimal_uint64(c.text, c.signs, c.max), c.value) << c.text;
}

}  // namespace
}  // namespace tv
