// The date and time checks (see dates.h). Both work on bytes, not characters.
#include "store/dates.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "base/decimal.h"

namespace tv {
namespace {

// The pieces of `text` between separators, empty ones kept.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // Each separator ends one piece, so n separators give n + 1 pieces: "2024--1-01" gives four, the
  // second empty, and the callers' count check refuses it.
  for (;;) {
    const std::size_t end = text.find(separator, start);
    pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

// An optional "+", then one or more ASCII digits.
std::optional<std::int64_t> read_number(std::string_view piece) {
  return parse_decimal_int64(piece, DecimalSign::Plus);
}

bool is_leap_year(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

}  // namespace

bool is_valid_date(std::string_view text) {
  // This fixes only the total length; "2024-1-011" also has ten bytes and reads as 11 January.
  if (text.size() != 10) return false;
  const auto pieces = split(text, '-');
  if (pieces.size() != 3) return false;
  const auto year = read_number(pieces[0]);
  const auto month = read_number(pieces[1]);
  const auto day = read_number(pieces[2]);
  if (!year || !month || !day) return false;
  if (*month < 1 || *month > 12) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The range check on the month must come first, as it keeps the index within 0..11. For 1900,
  // divisible by 100 but not by 400, February keeps 28 days.
  const int last = *month == 2 && is_leap_year(*year) ? 29 : kDays[*month - 1];
  return *day >= 1 && *day <= last;
}

bool is_valid_time(std::string_view text) {
  if (text.size() != 5) return false;
  const auto pieces = split(text, ':');
  if (pieces.size() != 2) return false;
  const auto hour = read_number(pieces[0]);
  const auto minute = read_number(pieces[1]);
  // No lower bound is needed: read_number takes no minus sign, so a parsed hour or minute is at
  // least 0.
  return hour && minute && *hour <= 23 && *minute <= 59;
}

}  // namespace tv
