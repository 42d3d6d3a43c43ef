// The live-file gate: a connection from the store holds it for exactly as long as it is
// open, an exchange cannot begin beside one, and the exchanging thread may still open
// connections of its own.
#include "store/live_file_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "store/database.h"
#include "store/test_folder.h"

namespace tv {
namespace {

using std::chrono::milliseconds;

class LiveFileGateTest : public ::testing::Test {
 protected:
  test::TempFolder folder_;
  DataFolderSource data_folder_ = test::data_folder_at(folder_.path());
};

TEST_F(LiveFileGateTest, AnExchangeWaitsForEveryOpenConnectionOfTheFolder) {
  {
    auto db = open_database(data_folder_);
    ASSERT_TRUE(db.has_value());
    EXPECT_EQ(open_live_file_leases(folder_.path()), 1);
    // However the folder is written, it is the same folder.
    EXPECT_EQ(open_live_file_leases(folder_.path() / "." / ""), 1);
    EXPECT_FALSE(begin_live_file_exchange(folder_.path(), milliseconds(0)).has_value());
    // A moved connection keeps its lease.
    Connection moved = std::move(*db);
    EXPECT_EQ(open_live_file_leases(folder_.path()), 1);
  }
  EXPECT_EQ(open_live_file_leases(folder_.path()), 0);
  EXPECT_TRUE(begin_live_file_exchange(folder_.path(), milliseconds(0)).has_value());
  // Another folder is not held back.
  test::TempFolder other;
  auto exchange = begin_live_file_exchange(folder_.path(), milliseconds(0));
  ASSERT_TRUE(exchange.has_value());
  EXPECT_TRUE(begin_live_file_exchange(other.path(), milliseconds(0)).has_value());
}

TEST_F(LiveFileGateTest, TheExchangingThreadMayOpenConnectionsAndOthersWaitUntilItEnds) {
  ASSERT_TRUE(initialize_database_at(folder_.path()).has_value());
  std::atomic<bool> started = false, exchange_over = false, opened_after_exchange = false;
  std::thread other;
  {
    auto exchange = begin_live_file_exchange(folder_.path(), milliseconds(0));
    ASSERT_TRUE(exchange.has_value());
    auto own = open_database(data_folder_);
    EXPECT_TRUE(own.has_value());
    own = std::unexpected(DatabaseError{});  // closed before the exchange ends, as the restore does
    other = std::thread([&] {
      started = true;
      auto db = open_database(data_folder_);
      opened_after_exchange = db.has_value() && exchange_over;
    });
    while (!started) std::this_thread::yield();
    EXPECT_FALSE(begin_live_file_exchange(folder_.path(), milliseconds(0)).has_value());
    exchange_over = true;
  }
  other.join();
  EXPECT_TRUE(opened_after_exchange);
  EXPECT_EQ(open_live_file_leases(folder_.path()), 0);
}

}  // namespace
}  // namespace tv
