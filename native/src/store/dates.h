// What a valid date and a valid time of day are, for the whole record store. Dates and
// times are stored and compared as text; these two checks alone decide what is accepted.
#pragma once

#include <string_view>

namespace tv {

// Exactly 10 bytes, three numeric pieces year-month-day separated by "-" (each: an
// optional "+", then ASCII digits, any width), a month 1..12 and a day within the month
// (Gregorian leap years, year 0 included).
bool is_valid_date(std::string_view text);

// Exactly 5 bytes, two numeric pieces hour:minute as above, hour at most 23, minute at
// most 59.
bool is_valid_time(std::string_view text);

}  // namespace tv
