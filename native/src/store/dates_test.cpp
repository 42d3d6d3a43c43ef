// The date and time checks, case by case.
#include "store/dates.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(DatesTest, ValidDates) {
  // Piece widths may vary while the total stays ten bytes: "202401-1-1" is year 202401, and
  // "+024-01-01" is year 24.
  for (const char* text : {"2024-02-29", "2000-02-29", "0000-02-29", "2024-12-31", "2024-1-011", "202401-1-1",
                           "+024-01-01", "2024-+1-01", "2023-04-30"}) {
    EXPECT_TRUE(is_valid_date(text)) << text;
  }
}

TEST(DatesTest, InvalidDates) {
  // The full-width digits take three bytes each in UTF-8, so that text is 18 bytes long and fails
  // on length.
  for (const char* text : {"2023-02-29", "1900-02-29", "2024-04-31", "2024-13-01", "2024-00-10", "2024-01-00",
                           "2024/01/01", "2024--1-01", "2024-01-01 ", "2024-01-1a", "２０２４-01-01", "", "2024-01-1",
                           "++24-01-01", "2024-01-+ ", " 024-01-01", "-024-01-01"}) {
    EXPECT_FALSE(is_valid_date(text)) << text;
  }
}

TEST(DatesTest, Times) {
  // "9:030" is minute 30 and "07:+5" minute 5, both in five bytes.
  for (const char* text : {"00:00", "23:59", "9:030", "+9:30", "07:+5"}) EXPECT_TRUE(is_valid_time(text)) << text;
  // "9:30" fails on length alone, "+:300" on a sign without digits.
  for (const char* text : {"24:00", "12:60", "9:30", "12:345", "12-30", " 9:30", "1:2:3", "+:300", "ab:cd"}) {
    EXPECT_FALSE(is_valid_time(text)) << text;
  }
}

}  // namespace
}  // namespace tv
