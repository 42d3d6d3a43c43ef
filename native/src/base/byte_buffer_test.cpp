// The growing byte block: appended bytes kept in order across growth and moves, and a
// request for more room than can exist refused with nothing changed.
#include "base/byte_buffer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>

namespace tv {
namespace {

TEST(ByteBufferTest, KeepsEveryByteInOrderAcrossGrowthAndMoves) {
  ByteBuffer buffer;
  EXPECT_EQ(buffer.view(), "");
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    const std::string piece = "行" + std::to_string(i) + "\r\n";
    ASSERT_TRUE(buffer.reserve_more(piece.size()));
    buffer.append(piece);
    expected += piece;
  }
  ByteBuffer moved(std::move(buffer));
  EXPECT_EQ(moved.view(), expected);
  EXPECT_EQ(buffer.view(), "");
  ByteBuffer assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.view(), expected);
}

TEST(ByteBufferTest, ImpossibleRoomIsRefusedAndChangesNothing) {
  ByteBuffer buffer;
  ASSERT_TRUE(buffer.reserve_more(3));
  buffer.append("abc");
  EXPECT_FALSE(buffer.reserve_more(std::numeric_limits<std::size_t>::max()));
  EXPECT_FALSE(buffer.reserve_more(std::numeric_limits<std::size_t>::max() - 2));
  EXPECT_EQ(buffer.view(), "abc");
  ASSERT_TRUE(buffer.reserve_more(1));
  buffer.append("d");
  EXPECT_EQ(buffer.view(), "abcd");
}

}  // namespace
}  // namespace tv
