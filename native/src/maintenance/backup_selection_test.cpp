// The pending selection's slot and token: the latest selection wins, a take empties the
// slot, and a broken slot stores nothing and says so.
#include "maintenance/backup_selection.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

// The slot is driven through replace and take on local instances, so no test touches the
// process-wide one, and the token is checked at fixed times. The path given here is only carried
// along and never opened.
PendingBackupSelection selection(std::string token) { return {std::move(token), "/x/a.tvb", BackupInfo{}}; }

TEST(PendingBackupSlotTest, TheLatestSelectionIsTakenOnceAndAfterwardsTheSlotIsEmpty) {
  PendingBackupSlot slot;
  EXPECT_FALSE(slot.take().selection.has_value());
  EXPECT_TRUE(slot.replace(selection("backup-1")));
  EXPECT_TRUE(slot.replace(selection("backup-2")));
  PendingBackupSlot::Taken taken = slot.take();
  EXPECT_FALSE(taken.broken);
  ASSERT_TRUE(taken.selection.has_value());
  EXPECT_EQ(taken.selection->token, "backup-2");
  EXPECT_FALSE(slot.take().selection.has_value());
}

TEST(PendingBackupSlotTest, ABrokenSlotStoresNothingAndReportsItself) {
  PendingBackupSlot slot;
  ASSERT_TRUE(slot.replace(selection("backup-1")));
  // Broken while it holds backup-1, so the takes below meet a filled slot and must still report
  // the fault.
  slot.mark_broken_for_test();
  EXPECT_FALSE(slot.replace(selection("backup-2")));
  EXPECT_TRUE(slot.take().broken);
  // Asked twice, since a take must not mend the slot.
  EXPECT_TRUE(slot.take().broken);
}

TEST(BackupTokenTest, TheTokenIsTheUnixMillisecondsAfterThePrefix) {
  using std::chrono::system_clock;
  EXPECT_EQ(make_backup_token(system_clock::time_point(std::chrono::milliseconds(1700000000123))),
            "backup-1700000000123");
  // The cast cuts off: 1999 microseconds are 1 millisecond, not 2.
  EXPECT_EQ(make_backup_token(system_clock::time_point(std::chrono::microseconds(1999))), "backup-1");
  // -5000 milliseconds are clamped to 0.
  EXPECT_EQ(make_backup_token(system_clock::time_point(std::chrono::seconds(-5))), "backup-0");
}

}  // namespace
}  // namespace tv
