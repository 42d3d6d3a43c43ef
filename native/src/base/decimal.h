// Reading decimal numbers written in ASCII digits: one digit loop and one overflow rule
// for every number the application reads from a text. Usable while compiling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace tv {

// The run of ASCII digits '0'..'9' at the front of a text.
struct DecimalDigits {
  std::size_t length = 0;   // how many digits there are; 0 when the text starts with none
  std::uint64_t value = 0;  // their value; 0 when it overflows
  bool overflow = false;    // the value is above the largest unsigned 64-bit number
};

// Reads the digits at the front of `text`, all of them, however many.
constexpr DecimalDigits read_decimal_digits(std::string_view text) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  DecimalDigits digits;
  for (; digits.length < text.size(); ++digits.length) {
    const char c = text[digits.length];
    if (c < '0' || c > '9') break;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (digits.overflow || digits.value > (kMax - digit) / 10) {
      digits.overflow = true;
      digits.value = 0;
    } else {
      digits.value = digits.value * 10 + digit;
    }
  }
  return digits;
}

// The signs a number may carry in front of its digits (at most one).
enum class DecimalSign { None, Plus, PlusOrMinus };

// A whole text of an optional sign, as `signs` allows, and one or more ASCII digits,
// within the signed 64-bit range. None for anything else: the empty text, a sign alone,
// a second sign, blanks, any other character, a value out of range.
constexpr std::optional<std::int64_t> parse_decimal_int64(std::string_view text, DecimalSign signs) {
  bool negative = false;
  if (!text.empty() && signs != DecimalSign::None &&
      (text.front() == '+' || (text.front() == '-' && signs == DecimalSign::PlusOrMinus))) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const DecimalDigits digits = read_decimal_digits(text);
  if (digits.length == 0 || digits.length != text.size() || digits.overflow) return std::nullopt;
  constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (digits.value > kLargest + (negative ? 1 : 0)) return std::nullopt;
  if (!negative) return static_cast<std::int64_t>(digits.value);
  if (digits.value == kLargest + 1) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(digits.value);
}

// A whole text of an optional "+" (when `signs` is not None; a "-" is never taken) and
// one or more ASCII digits, not above `max`. None for anything else.
constexpr std::optional<std::uint64_t> parse_decimal_uint64(std::string_view text, DecimalSign signs,
                                                            std::uint64_t max = std::numeric_limits<std::uint64_t>::max()) {
  if (!text.empty() && signs != DecimalSign::None && text.front() == '+') text.remove_prefix(1);
  const DecimalDigits digits = read_decimal_digits(text);
  if (digits.length == 0 || digits.length != text.size() || digits.overflow || digits.value > max) {
    return std::nullopt;
  }
  return digits.value;
}

}  // namespace tv
