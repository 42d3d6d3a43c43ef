// Tests of the instance lock of the data folder and of claiming the folder at start-up:
// a second claim is refused while the first holds the lock and changes nothing; the lock
// leaves no file behind and removes the lock file of earlier versions; the leftovers of
// interrupted backups and restores are removed only by the holder; a folder that cannot
// be made starts without the lock; and a claimed folder that was moved, deleted or
// replaced is never made anew: every command answers its data-folder failure.
#include "commands/process_start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/developer_log.h"
#include "commands/dispatch.h"
#include "maintenance/backup_creation.h"
#include "maintenance/backup_restore.h"
#include "maintenance/backup_test_files.h"
#include "store/test_folder.h"
#include "commands/command_test.h"
#include "commands/test_application.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using State = InstanceLock::State;

void touch(const fs::path& file) { std::ofstream(file) << "x"; }

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(InstanceLock, ASecondTakeIsRefusedUntilTheFirstLetsGo) {
  test::TempFolder temp;
  const fs::path folder = temp / "a" / "data";
  {
    InstanceLock first = InstanceLock::take(folder);
    ASSERT_EQ(first.state(), State::Held);
    EXPECT_TRUE(fs::is_empty(folder)) << "the folder itself is locked: no lock file";
    EXPECT_EQ(InstanceLock::take(folder).state(), State::HeldByAnother);
    // Another path to the same folder is the same folder.
    fs::create_directory_symlink(folder, temp / "link");
    EXPECT_EQ(InstanceLock::take(temp / "link").state(), State::HeldByAnother);

    InstanceLock moved = std::move(first);  // still held through the move
    EXPECT_EQ(InstanceLock::take(folder).state(), State::HeldByAnother);
  }
  EXPECT_EQ(InstanceLock::take(folder).state(), State::Held);
}

TEST(InstanceLock, TheHolderRemovesTheLockFileOfEarlierVersions) {
  struct Case {
    const char* name;
    void (*make)(const fs::path& lock_file, const fs::path& outside);
  };
  const Case cases[] = {
      {"a plain file", [](const fs::path& f, const fs::path&) { touch(f); }},
      {"a read-only file",
       [](const fs::path& f, const fs::path&) {
         touch(f);
         fs::permissions(f, fs::perms::none);
       }},
      {"a dangling link", [](const fs::path& f, const fs::path& o) { fs::create_symlink(o / "missing", f); }},
      {"a link to a file elsewhere", [](const fs::path& f, const fs::path& o) { fs::create_symlink(o / "kept", f); }},
      {"a socket",
       [](const fs::path& f, const fs::path&) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", f.c_str());
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder temp;
    const fs::path folder = temp / "data";
    const fs::path outside = temp / "outside";
    fs::create_directories(folder);
    fs::create_directories(outside);
    touch(outside / "kept");
    const fs::path lock_file = folder / kPreviousLockFileName;
    c.make(lock_file, outside);
    {
      InstanceLock running = InstanceLock::take(temp.path());  // another folder: no effect here
      EXPECT_TRUE(fs::is_symlink(lock_file) || fs::exists(lock_file));
    }
    InstanceLock first = InstanceLock::take(folder);
    ASSERT_EQ(first.state(), State::Held);
    EXPECT_FALSE(fs::is_symlink(lock_file) || fs::exists(lock_file));
    EXPECT_EQ(contents(outside / "kept"), "x") << "a link's target is left alone";
    EXPECT_EQ(InstanceLock::take(folder).state(), State::HeldByAnother);
  }
}

TEST(InstanceLock, ARunningEarlierVersionRefusesTheStart) {
  test::TempFolder temp;
  const fs::path folder = temp / "data";
  fs::create_directories(folder);
  const fs::path lock_file = folder / kPreviousLockFileName;
  // An earlier version locked its file; it knows nothing of the folder's lock.
  const int earlier = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(earlier, 0);
  ASSERT_EQ(::flock(earlier, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(InstanceLock::take(folder).state(), State::HeldByAnother);
  EXPECT_TRUE(fs::exists(lock_file));
  ::close(earlier);
  InstanceLock taken = InstanceLock::take(folder);
  EXPECT_EQ(taken.state(), State::Held);
  EXPECT_FALSE(fs::exists(lock_file));
}

TEST(InstanceLock, ARefusedTakeLeavesTheEarlierLockFile) {
  test::TempFolder temp;
  const fs::path folder = temp / "data";
  InstanceLock first = InstanceLock::take(folder);
  ASSERT_EQ(first.state(), State::Held);
  touch(folder / kPreviousLockFileName);
  EXPECT_EQ(InstanceLock::take(folder).state(), State::HeldByAnother);
  EXPECT_TRUE(fs::exists(folder / kPreviousLockFileName));
}

TEST(InstanceLock, AFolderThatCannotBeMadeOrOpenedIsUnavailable) {
  test::TempFolder temp;
  touch(temp / "file");
  fs::create_symlink(temp / "missing", temp / "dangling");
  for (const char* name : {"file/data", "file", "dangling"}) {
    SCOPED_TRACE(name);
    InstanceLock lock = InstanceLock::take(temp / name);
    EXPECT_EQ(lock.state(), State::Unavailable);
    EXPECT_FALSE(lock.folder().has_value());
  }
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
  auto restarted = test::make_application(folder);
  InstanceLock claimed = claim_data_folder(*restarted);
  EXPECT_EQ(claimed.state(), State::Held);
  EXPECT_FALSE(fs::exists(candidate));
  EXPECT_TRUE(fs::exists(own_file));
}

TEST(ClaimDataFolder, AnUnresolvableFolderIsUnavailable) {
  auto app = test::make_unresolvable_application();
  EXPECT_EQ(claim_data_folder(*app).state(), State::Unavailable);
}

// A running application on a claimed folder, unlocked with an operator chosen.
class ClaimedFolderTest : public test::CommandTest {
 protected:
  ClaimedFolderTest() : CommandTest("data") {}

  void SetUp() override {
    lock_.emplace(claim_data_folder(*app_));
    ASSERT_EQ(lock_->state(), State::Held);
    ASSERT_TRUE(setup_password().ok);
    ASSERT_TRUE(create_initial_staff().ok);
  }

  // Every command that opens the database answers its mapping's database failure.
  void expect_every_command_fails() {
    const nlohmann::json user = {{"input",
                                  {{"displayName", "さくら"}, {"realName", ""}, {"kana", ""}, {"note", ""},
                                   {"status", "active"}, {"startDate", ""}, {"endDate", ""}}}};
    const struct {
      const char* command;
      nlohmann::json args;
      const char* code;
    } cases[] = {
        {"list_users", nlohmann::json::object(), "USER_SAVE_FAILED"},
        {"create_user", user, "USER_SAVE_FAILED"},
        {"get_database_status", nlohmann::json::object(), "DB_INIT_FAILED"},
        {"list_staff_members", nlohmann::json::object(), "STAFF_SAVE_FAILED"},
    };
    for (const auto& c : cases) {
      CommandOutcome outcome = call(c.command, c.args);
      EXPECT_FALSE(outcome.ok) << c.command << ": " << outcome.json;
      EXPECT_EQ(nlohmann::json::parse(outcome.json, nullptr, false).value("code", ""), c.code) << c.command;
    }
  }

  // The tests below name the temporary folder temp_ and the data folder folder_.
  const test::TempFolder& temp_ = CommandTest::folder_;
  const fs::path folder_ = data_;
  std::optional<InstanceLock> lock_;
};

TEST_F(ClaimedFolderTest, AMovedFolderIsNotMadeAnew) {
  fs::rename(folder_, temp_ / "moved");
  const std::string database = contents(temp_ / "moved" / "torva_nelis_quamo.sqlite3");
  expect_every_command_fails();
  EXPECT_FALSE(fs::exists(folder_)) << "nothing is created at the old path";
  EXPECT_EQ(contents(temp_ / "moved" / "torva_nelis_quamo.sqlite3"), database) << "the moved file is not used";
  EXPECT_FALSE(fs::exists(temp_ / "moved" / "developer.log"));
}

TEST_F(ClaimedFolderTest, ADeletedFolderIsNotMadeAnew) {
  fs::remove_all(folder_);
  expect_every_command_fails();
  EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(ClaimedFolderTest, AFolderReplacedByAnotherOfTheSameNameIsNotUsed) {
  fs::rename(folder_, temp_ / "moved");
  fs::create_directory(folder_);
  expect_every_command_fails();
  EXPECT_TRUE(fs::is_empty(folder_)) << "nothing is created in the new folder";

  // A new start locks and uses the folder found then.
  lock_.reset();
  auto restarted = test::make_application(folder_);
  InstanceLock claimed = claim_data_folder(*restarted);
  ASSERT_EQ(claimed.state(), State::Held);
  restarted->auth().with([](AuthFields& fields) { fields.unlocked = true; });
  CommandOutcome status = *dispatch_command(*restarted, "get_database_status", "{}");
  EXPECT_TRUE(status.ok) << status.json;
  EXPECT_TRUE(fs::exists(folder_ / "torva_nelis_quamo.sqlite3"));
}

TEST_F(ClaimedFolderTest, TheFolderStaysUsableWhileItIsTheSame) {
  CommandOutcome listed = call("list_users");
  EXPECT_TRUE(listed.ok) << listed.json;
}

TEST(ClaimDataFolder, AFolderThatCannotBeOpenedOpensNoDatabase) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens a folder without read permission all the same";
  test::TempFolder temp;
  const fs::path folder = temp / "data";
  fs::create_directories(folder);
  // Writable and searchable, so SQLite could make its file there, but not readable: the
  // folder cannot be opened for the lock.
  fs::permissions(folder, fs::perms::owner_write | fs::perms::owner_exec);
  auto app = test::make_application(folder);
  InstanceLock lock = claim_data_folder(*app);
  EXPECT_EQ(lock.state(), State::Unavailable);
  app->auth().with([](AuthFields& fields) { fields.unlocked = true; });
  CommandOutcome status = *dispatch_command(*app, "get_database_status", "{}");
  EXPECT_FALSE(status.ok);
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(folder));
}

// The claimed folder swapped for an empty stand-in and back, again and again, while
// commands, the developer log, a backup and a restore run beside it: no stand-in ever
// receives a file, and the folder, back in place, holds a whole database that the
// commands use again.
TEST_F(ClaimedFolderTest, AStandInPutAtTheFolderNeverReceivesAFile) {
  const fs::path backup = temp_ / "saved" / "backup.tvb";
  fs::create_directory(temp_ / "saved");
  ASSERT_TRUE(write_backup_file(folder_, backup, "1.0.0", false).has_value());
  const CurrentOperator actor{1, "山田"};
  const fs::path aside = temp_ / "aside";

  std::atomic<bool> done{false};
  std::vector<std::string> received;  // what a stand-in was found holding
  int swaps = 0;
  // Takes the stand-in away, recording what it was found holding: removing it fails
  // exactly when something was put in it.
  const auto take_stand_in_away = [&] {
    std::error_code ec;
    if (fs::remove(folder_, ec) || !fs::exists(folder_)) return;
    for (fs::recursive_directory_iterator entry(folder_, ec), end; !ec && entry != end; entry.increment(ec)) {
      received.push_back(entry->path().lexically_relative(folder_).string());
    }
    while (fs::exists(folder_)) fs::remove_all(folder_, ec);  // a writer may still be at it
  };
  std::thread swapper([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (; swaps < 500 && std::chrono::steady_clock::now() < until; ++swaps) {
      fs::rename(folder_, aside);
      fs::create_directory(folder_);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      std::error_code ec;
      do {
        take_stand_in_away();
        fs::rename(aside, folder_, ec);
      } while (ec);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    done = true;
  });
  const auto until_done = [&](const std::function<void()>& work) {
    return std::thread([&done, work] {
      while (!done) work();
    });
  };
  const nlohmann::json user = {{"input",
                                {{"displayName", "さくら"}, {"realName", ""}, {"kana", ""}, {"note", ""},
                                 {"status", "active"}, {"startDate", ""}, {"endDate", ""}}}};
  std::vector<std::thread> workers;
  for (const char* command : {"list_users", "get_database_status", "get_backup_status"}) {
    workers.push_back(until_done([&, command] { (void)dispatch_command(*app_, command, "{}"); }));
  }
  workers.push_back(until_done([&] { (void)dispatch_command(*app_, "create_user", user.dump()); }));
  workers.push_back(until_done([&] { write_developer_log(*app_, "TEST_LINE", "stand_in_test"); }));
  workers.push_back(until_done([&] { (void)restore_from_backup(*app_, backup, "1.0.0", actor); }));
  workers.push_back(until_done([&] {
    (void)create_backup_with_audit(*app_, temp_ / "saved" / "made.tvb", "1.0.0", actor);
  }));
  swapper.join();
  for (std::thread& worker : workers) worker.join();

  EXPECT_GT(swaps, 10);
  std::string names;
  for (const std::string& name : received) names += name + " ";
  EXPECT_TRUE(received.empty()) << names;
  ASSERT_TRUE(call("get_database_status").ok);
  ASSERT_TRUE(call("list_users").ok);
  EXPECT_EQ(test::query_text(folder_ / "torva_nelis_quamo.sqlite3", "PRAGMA integrity_check"), "ok");
}

}  // namespace
}  // namespace tv
