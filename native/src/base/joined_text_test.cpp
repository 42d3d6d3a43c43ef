// Texts joined while compiling.
#include "base/joined_text.h"

#include <gtest/gtest.h>

#include "base/version.h"

namespace tv {
namespace {

// The template takes its parts by reference, so each one is a named constant with static storage;
// a string literal could not be passed directly.
constexpr std::string_view kSelect = "SELECT a";
constexpr std::string_view kEmpty = "";
constexpr std::string_view kFrom = " FROM t";

static_assert(kJoinedText<kSelect, kEmpty, kFrom> == "SELECT a FROM t");
static_assert(kJoinedText<kEmpty>.empty());

TEST(JoinedTextTest, JoinsThePartsInOrderWithATerminatingNul) {
  constexpr std::string_view joined = kJoinedText<kSelect, kFrom, kSelect>;
  EXPECT_EQ(joined, "SELECT a FROM tSELECT a");
  // This reads one past the view's end, which is allowed because the array behind it holds one
  // more, zero-initialised char.
  EXPECT_EQ(joined.data()[joined.size()], '\0');
}

TEST(JoinedTextTest, TheWindowTitleIsTheNameABlankAndTheVersion) {
  EXPECT_EQ(kAppVersion, "1.0.0");
  EXPECT_EQ(kWindowTitle, "トルバネル 1.0.0");
}

}  // namespace
}  // namespace tv
