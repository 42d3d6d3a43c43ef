// The clock in Unix seconds: whole seconds since 1970, and 0 for any time before it.
#include "base/clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tv {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::system_clock;

TEST(ClockTest, WholeSecondsSince1970AndZeroBefore) {
  EXPECT_EQ(unix_seconds_text(system_clock::time_point(seconds(1700000000))), "1700000000");
  EXPECT_EQ(unix_seconds_text(system_clock::time_point(seconds(-5))), "0");
  EXPECT_EQ(unix_seconds_text(system_clock::time_point(seconds(0))), "0");
  EXPECT_EQ(unix_seconds(system_clock::time_point(seconds(1700000000) + milliseconds(999))), 1700000000u);
  EXPECT_EQ(unix_seconds(system_clock::time_point(seconds(-5))), 0u);
}

}  // namespace
}  // namespace tv
