// The records are the account's alone: a fresh start under the usual umasks makes the
// data folder, the folders on the way to it and every file of the program in it private;
// an install that earlier builds left open is narrowed at start, what is not the
// program's own left as it is; a restore never hands the live file or the safety copy the
// chosen backup's mode or owner. Where the tests run as root, every file is also tried as
// another local account would try it.
#include "commands/private_data_folder.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_test.h"
#include "commands/developer_log.h"
#include "commands/process_start.h"
#include "maintenance/backup_selection.h"
#include "maintenance/backup_test_files.h"
#include "maintenance/test_users.h"
#include "store/database.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Whether another local account can read `path` (list it, for a folder), tried as
// "nobody" in a child; none where the tests do not run as root (no other account to be).
std::optional<bool> another_account_can_read(const fs::path& path) {
  if (::geteuid() != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(test::kNobody) != 0 || ::setuid(test::kNobody) != 0) ::_exit(2);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ::_exit(fd >= 0 ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 2) {
    ADD_FAILURE() << "could not try " << path << " as another account";
    return std::nullopt;
  }
  return WEXITSTATUS(status) == 0;
}

// Every file under `top` (links not followed) is 0600 and ours, every folder 0700 and
// ours, and no other account can read any of them.
void expect_private_under(const fs::path& top) {
  std::vector<fs::path> all{top};
  for (const auto& entry : fs::recursive_directory_iterator(top)) all.push_back(entry.path());
  for (const fs::path& path : all) {
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
    EXPECT_EQ(info.st_uid, ::geteuid()) << path;
    if (S_ISDIR(info.st_mode)) {
      EXPECT_EQ(info.st_mode & 07777, 0700u) << path;
    } else {
      EXPECT_TRUE(S_ISREG(info.st_mode)) << path;
      EXPECT_EQ(info.st_mode & 07777, 0600u) << path;
    }
    EXPECT_NE(another_account_can_read(path), std::optional<bool>(true)) << path;
  }
}

// The umask of the process while the object lives.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

// An application whose data folder lies where the platform puts it, below folders that
// do not exist yet, in a temporary root that everybody may pass through (as a home folder
// is on Debian). The folder is claimed as the window claims it.
class PrivateDataFolderTest : public test::CommandTest {
 protected:
  PrivateDataFolderTest() : CommandTest("home/.local/share/com.torvanelis.quamo") {}

  void SetUp() override {
    (void)pending_backup_selection().take();  // the slot is process-wide
    fs::permissions(folder_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
  }
  void TearDown() override { (void)pending_backup_selection().take(); }

  void claim() {
    lock_.emplace(claim_data_folder(*app_));
    ASSERT_EQ(lock_->state(), InstanceLock::State::Held);
  }

  std::string token_of(const fs::path& path) {
    dialogs_.answers.push_back(DialogAnswer::path(path.string()));
    CommandOutcome outcome = call("inspect_backup");
    EXPECT_TRUE(outcome.ok) << outcome.json;
    return json::parse(outcome.json).value("token", "");
  }

  fs::path live() const { return data_ / kDatabaseFileName; }
  const fs::path home_ = folder_ / "home";
  const fs::path saved_ = folder_ / "saved";
  std::optional<InstanceLock> lock_;
};

TEST_F(PrivateDataFolderTest, AFreshStartKeepsEveryFileFromOtherAccountsWhateverTheUmask) {
  for (const mode_t mask : {mode_t{022}, mode_t{002}}) {
    SCOPED_TRACE(mask);
    // A new start each time, as a new install.
    lock_.reset();
    fs::remove_all(home_);
    fs::remove_all(saved_);
    app_ = test::make_application(data_, dialogs_);
    const Umask umask(mask);
    claim();
    ASSERT_TRUE(setup_password().ok);
    ASSERT_TRUE(create_initial_staff().ok);
    dialogs_.answers.push_back(DialogAnswer::path((saved_ / "b.tvb").string()));
    ASSERT_TRUE(call("create_backup").ok);
    ASSERT_TRUE(call("restore_backup", {{"token", token_of(saved_ / "b.tvb")}}).ok);
    write_developer_log(*app_, "DB_INIT_FAILED", "startup");
    ASSERT_TRUE(fs::exists(data_ / kDeveloperLogFileName));
    ASSERT_EQ(test::names_in(data_ / "restore-backups").size(), 1u);
    // A write in progress keeps its journal beside the live file: SQLite's own file.
    {
      Connection writer = test::open_plain(live());
      ASSERT_TRUE(writer.exec("BEGIN IMMEDIATE; UPDATE staff_members SET memo = 'x'").has_value());
      ASSERT_TRUE(fs::exists(data_ / (std::string(kDatabaseFileName) + "-journal")));
      expect_private_under(home_);
      ASSERT_TRUE(writer.exec("ROLLBACK").has_value());
    }
    // A backup the person places in a folder of their own is made as a plain write
    // makes it, readable as before.
    EXPECT_EQ(mode_of(saved_ / "b.tvb"), 0644u & ~mask);
  }
}

TEST_F(PrivateDataFolderTest, AnInstallLeftOpenIsNarrowedAtStartButNothingElse) {
  // As earlier builds left it under umask 002.
  ASSERT_TRUE(initialize_database_at(data_).has_value());
  const fs::path safety = data_ / "restore-backups";
  fs::create_directories(safety);
  std::ofstream(data_ / kDeveloperLogFileName) << "occurred_at=1\terror_code=X\toperation=y\n";
  std::ofstream(safety / "トルバネル_before_restore_1.tvb") << "copy";
  std::ofstream(data_ / (std::string(kDatabaseFileName) + "-journal"));
  for (const fs::path& path : {home_, home_ / ".local", home_ / ".local" / "share", data_, safety}) {
    ::chmod(path.c_str(), 0775);
  }
  for (const fs::path& path : {live(), data_ / (std::string(kDatabaseFileName) + "-journal"),
                               data_ / fs::path(kDeveloperLogFileName), safety / "トルバネル_before_restore_1.tvb"}) {
    ::chmod(path.c_str(), 0664);
  }
  // Not the program's own to narrow: a link in the safety folder (and the file it leads
  // to), and where the tests run as root, a file another account owns there.
  std::ofstream(folder_ / "elsewhere.tvb") << "theirs";
  ::chmod((folder_ / "elsewhere.tvb").c_str(), 0644);
  fs::create_symlink(folder_ / "elsewhere.tvb", safety / "link.tvb");
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    std::ofstream(safety / "other.tvb") << "other";
    ASSERT_EQ(::chown((safety / "other.tvb").c_str(), test::kNobody, test::kNobody), 0);
    ::chmod((safety / "other.tvb").c_str(), 0644);
  }

  claim();

  EXPECT_EQ(mode_of(data_), 0700u);
  EXPECT_EQ(mode_of(safety), 0700u);
  for (const fs::path& path : {live(), data_ / (std::string(kDatabaseFileName) + "-journal"),
                               data_ / fs::path(kDeveloperLogFileName), safety / "トルバネル_before_restore_1.tvb"}) {
    EXPECT_EQ(mode_of(path), 0600u) << path;
    EXPECT_NE(another_account_can_read(path), std::optional<bool>(true)) << path;
  }
  // The folders above the data folder were there already: the person's own.
  EXPECT_EQ(mode_of(home_ / ".local" / "share"), 0775u);
  EXPECT_EQ(mode_of(folder_ / "elsewhere.tvb"), 0644u);
  if (as_root) {
    EXPECT_EQ(mode_of(safety / "other.tvb"), 0644u);
  }
  // And the start goes on.
  EXPECT_TRUE(setup_password().ok);
  EXPECT_EQ(test::file_bytes(safety / "トルバネル_before_restore_1.tvb"), "copy");
}

// A data folder that is a link to a folder elsewhere: the folder it leads to keeps its
// mode, the program's files in it are narrowed.
TEST_F(PrivateDataFolderTest, ADataFolderThatIsALinkKeepsTheModeOfWhereItLeads) {
  const fs::path real = folder_ / "real";
  ASSERT_TRUE(initialize_database_at(real).has_value());
  ::chmod(real.c_str(), 0755);
  ::chmod((real / kDatabaseFileName).c_str(), 0644);
  fs::create_directories(data_.parent_path());
  fs::create_directory_symlink(real, data_);
  claim();
  EXPECT_EQ(mode_of(real), 0755u);
  EXPECT_EQ(mode_of(real / kDatabaseFileName), 0600u);
}

// A backup kept where everybody may read and write it (a share, a stick), and where the
// tests run as root one that another account owns: the restored live file and the safety
// copy are 0600 and ours, the chosen file itself untouched.
TEST_F(PrivateDataFolderTest, ARestoreNeverTakesTheChosenFilesModeOrOwner) {
  claim();
  ASSERT_TRUE(setup_password().ok);
  ASSERT_TRUE(create_initial_staff().ok);
  dialogs_.answers.push_back(DialogAnswer::path((saved_ / "shared.tvb").string()));
  ASSERT_TRUE(call("create_backup").ok);
  const fs::path shared = saved_ / "shared.tvb";
  ASSERT_EQ(::chmod(shared.c_str(), 0666), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(shared.c_str(), test::kNobody, test::kNobody), 0);
  }
  ::chmod(saved_.c_str(), 0777);

  const json restored = value("restore_backup", {{"token", token_of(shared)}});
  ASSERT_TRUE(restored.contains("autoBackupFileName")) << restored;
  expect_private_under(data_);
  EXPECT_EQ(mode_of(shared), 0666u);
  // The office goes on with the restored data: a save, a restart.
  EXPECT_TRUE(call("create_staff_member", {{"input", staff_input("佐藤")}}).ok);
  lock_.reset();
  app_ = test::make_application(data_, dialogs_);
  claim();
  EXPECT_TRUE(call("unlock_app", {{"password", test::kTestPassword}}).ok);
  EXPECT_EQ(value("list_staff_members").size(), 2u);
  expect_private_under(data_);
}

}  // namespace
}  // namespace tv
