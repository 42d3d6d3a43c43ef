// Tests of the instance lock of the data folder and of claiming the folder at start-up:
// a second claim is refused while the first holds the lock and changes nothing; the
// leftovers of interrupted backups and restores are removed only by the holder; a folder
// that cannot be made starts without the lock.
#include "commands/process_start.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "store/test_folder.h"
#include "commands/test_application.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using State = InstanceLock::State;

void touch(const fs::path& file) { std::ofstream(file) << "x"; }

TEST(InstanceLock, ASecondTakeIsRefusedUntilTheFirstLetsGo) {
  test::TempFolder temp;
  const fs::path folder = temp / "a" / "data";
  {
    InstanceLock first = InstanceLock::take(folder);
    ASSERT_EQ(first.state(), State::Held);
    EXPECT_TRUE(fs::is_regular_file(folder / kInstanceLockFileName));
    EXPECT_EQ(InstanceLock::take(folder).state(), State::HeldByAnother);

    InstanceLock moved = std::move(first);  // still held through the move
    EXPECT_EQ(InstanceLock::take(folder).state(), State::HeldByAnother);
  }
  EXPECT_EQ(InstanceLock::take(folder).state(), State::Held);
}

TEST(InstanceLock, AReadOnlyLockFileStillLocks) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens a read-only file for writing all the same";
  test::TempFolder temp;
  const fs::path folder = temp / "data";
  fs::create_directories(folder);
  touch(folder / kInstanceLockFileName);
  fs::permissions(folder / kInstanceLockFileName, fs::perms::owner_read);
  InstanceLock first = InstanceLock::take(folder);
  EXPECT_EQ(first.state(), State::Held);
  EXPECT_EQ(InstanceLock::take(folder).state(), State::HeldByAnother);
}

TEST(InstanceLock, AFolderThatCannotBeMadeIsUnavailable) {
  test::TempFolder temp;
  touch(temp / "file");
  EXPECT_EQ(InstanceLock::take(temp / "file" / "data").state(), State::Unavailable);
}

TEST(ClaimDataFolder, OnlyTheHolderRemovesLeftovers) {
  test::TempFolder temp;
  const fs::path folder = temp / "data";
  fs::create_directories(folder);
  const fs::path candidate = folder / "restore_candidate_1700000000000.sqlite3";
  const fs::path own_file = folder / "notes.txt";
  touch(candidate);
  touch(own_file);
  auto app = test::make_application(folder);
  {
    InstanceLock running = InstanceLock::take(folder);
    ASSERT_EQ(running.state(), State::Held);
    EXPECT_EQ(claim_data_folder(*app).state(), State::HeldByAnother);
    EXPECT_TRUE(fs::exists(candidate)) << "a refused start must not touch the folder";
  }
  InstanceLock claimed = claim_data_folder(*app);
  EXPECT_EQ(claimed.state(), State::Held);
  EXPECT_FALSE(fs::exists(candidate));
  EXPECT_TRUE(fs::exists(own_file));
}

TEST(ClaimDataFolder, AnUnresolvableFolderIsUnavailable) {
  auto app = test::make_unresolvable_application();
  EXPECT_EQ(claim_data_folder(*app).state(), State::Unavailable);
}

}  // namespace
}  // namespace tv
