// Files written beside their target and renamed into place: a target name as long as the
// file system allows, a link at the target, and a file given up.
#include "maintenance/pending_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/stop_request.h"
#include "maintenance/backup_test_files.h"
#include "maintenance/failing_file_operations.h"
#include "maintenance/own_temporaries.h"
#include "maintenance/test_users.h"
#include "store/test_folder.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// A pending file beside the path `target`, its folder held as the writers hold it.
std::expected<PendingFile, std::error_code> create_beside(const fs::path& target, std::string_view prefix,
                                                          PendingContent content, FileOperations& files) {
  auto folder = hold_folder(target.parent_path());
  if (!folder) return std::unexpected(folder.error());
  return PendingFile::create_beside(*folder, target.filename(), prefix, content, files);
}

std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(PendingFileTest, ATargetNameOfTheLongestLengthIsStillWritten) {
  test::TempFolder folder;
  std::string name;
  while (name.size() + 3 <= 250) name += "記";  // 249 bytes of three-byte characters
  name += ".csv";
  const fs::path target = folder / name;
  auto pending = create_beside(target, ".csv_tmp_", PendingContent::Plain, system_file_operations());
  ASSERT_TRUE(pending.has_value()) << pending.error().message();
  EXPECT_LT(pending->temp_name().native().size(), 128u);
  ASSERT_TRUE(pending->write("content").has_value());
  ASSERT_TRUE(pending->place(ExistingTarget::Replace).has_value());
  EXPECT_EQ(test::file_bytes(target), "content");
  EXPECT_EQ(entries_in(folder.path()), 1u);
}

TEST(PendingFileTest, ALinkAtTheTargetIsReplacedAndAGivenUpFileLeavesNothing) {
  test::TempFolder folder;
  { std::ofstream(folder / "elsewhere") << "kept"; }
  fs::create_symlink(folder / "elsewhere", folder / "target");
  {
    auto given_up = create_beside(folder / "target", ".t_", PendingContent::Plain, system_file_operations());
    ASSERT_TRUE(given_up.has_value());
    ASSERT_TRUE(given_up->write("half").has_value());
  }
  EXPECT_EQ(entries_in(folder.path()), 2u);
  auto pending = create_beside(folder / "target", ".t_", PendingContent::Plain, system_file_operations());
  ASSERT_TRUE(pending.has_value());
  ASSERT_TRUE(pending->write("new").has_value());
  ASSERT_TRUE(pending->place(ExistingTarget::Replace).has_value());
  EXPECT_FALSE(fs::is_symlink(folder / "target"));
  EXPECT_EQ(test::file_bytes(folder / "target"), "new");
  EXPECT_EQ(test::file_bytes(folder / "elsewhere"), "kept");
}

struct stat stat_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

// Whether this folder's file system has files without a name.
bool has_unnamed_files(const fs::path& folder) {
  return system_file_operations().create_unnamed_file(folder).has_value();
}

// While an export is written, nothing of it has a name where the file system allows:
// a crash at that moment leaves nothing behind.
TEST(PendingFileTest, APlainFileIsWrittenWithoutANameUntilItIsWhole) {
  test::TempFolder folder;
  if (!has_unnamed_files(folder.path())) GTEST_SKIP() << "no O_TMPFILE here";
  auto pending = create_beside(folder / "a.csv", kCsvTempPrefix, PendingContent::Plain,
                                            system_file_operations());
  ASSERT_TRUE(pending.has_value());
  ASSERT_TRUE(pending->write("rows").has_value());
  EXPECT_TRUE(pending->temp_name().empty());
  EXPECT_EQ(entries_in(folder.path()), 0u);
  ASSERT_TRUE(pending->place(ExistingTarget::Replace).has_value());
  EXPECT_EQ(test::file_bytes(folder / "a.csv"), "rows");
  EXPECT_EQ(entries_in(folder.path()), 1u);
}

// A named temporary left by a process that died while writing it (a database copy with
// its journal) is removed by the next write into that folder.
TEST(PendingFileTest, ATemporaryLeftByACrashIsRemovedByTheNextWrite) {
  test::TempFolder folder;
  test::FailingFileOperations named_only;  // a file system without unnamed files
  named_only.fail_every("create_unnamed_file", std::errc::operation_not_supported);
  const pid_t child = ::fork();
  if (child == 0) {
    auto pending = create_beside(folder / "b.tvb", kBackupTempPrefix, PendingContent::SqliteDatabase, named_only);
    if (!pending || !pending->write("half a copy")) ::_exit(1);
    std::ofstream((folder / pending->temp_name()).string() + "-journal") << "journal";
    ::_exit(0);  // as a kill would: no destructor runs
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(entries_in(folder.path()), 2u);

  auto pending = create_beside(folder / "b.tvb", kBackupTempPrefix, PendingContent::SqliteDatabase, named_only);
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(entries_in(folder.path()), 1u);  // only this call's own temporary
  ASSERT_TRUE(pending->write("whole").has_value());
  ASSERT_TRUE(pending->place(ExistingTarget::Replace).has_value());
  EXPECT_EQ(entries_in(folder.path()), 1u);
}

// A temporary that can be neither renamed into place nor removed (by then it holds the
// whole content, with the mode of the file it was to replace) keeps none of it: it is
// emptied through the descriptor the write holds, whichever temporary it was.
TEST(PendingFileTest, ATemporaryThatCanBeNeitherPlacedNorRemovedIsEmptied) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
    test::TempFolder folder;
    test::FailingFileOperations files;
    if (!unnamed) files.fail_every("create_unnamed_file", std::errc::operation_not_supported);
    files.fail_every("rename_replacing", std::errc::io_error);
    files.fail_every("remove_file", std::errc::io_error);
    { std::ofstream(folder / "a.tvb") << "earlier"; }
    {
      auto pending = create_beside(folder / "a.tvb", kBackupTempPrefix, PendingContent::SqliteDatabase, files);
      ASSERT_TRUE(pending.has_value());
      ASSERT_TRUE(pending->write("every record").has_value());
      EXPECT_FALSE(pending->place(ExistingTarget::Replace).has_value());
    }
    EXPECT_EQ(test::file_bytes(folder / "a.tvb"), "earlier");
    const std::vector<std::string> names = test::names_in(folder.path());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(names[0].starts_with(kBackupTempPrefix));
    EXPECT_EQ(fs::file_size(folder / names[0]), 0u) << "a temporary left whole";
  }
}

// A replaced file keeps its permission bits; a file with a second name is written in
// place, so both names see the new content; whichever temporary is used.
TEST(PendingFileTest, AReplacedFileKeepsItsModeAndAHardLinkedFileIsWrittenInPlace) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
    test::TempFolder folder;
    test::FailingFileOperations files;
    if (!unnamed) files.fail_every("create_unnamed_file", std::errc::operation_not_supported);
    { std::ofstream(folder / "own.csv") << "old"; }
    fs::permissions(folder / "own.csv", fs::perms::owner_read | fs::perms::owner_write);
    { std::ofstream(folder / "a.csv") << "old"; }
    fs::create_hard_link(folder / "a.csv", folder / "b.csv");
    const ino_t linked = stat_of(folder / "a.csv").st_ino;
    for (const char* name : {"own.csv", "a.csv"}) {
      auto pending = create_beside(folder / name, kCsvTempPrefix, PendingContent::Plain, files);
      ASSERT_TRUE(pending.has_value()) << name;
      ASSERT_TRUE(pending->write("new").has_value());
      ASSERT_TRUE(pending->place(ExistingTarget::Replace).has_value());
    }
    EXPECT_EQ(stat_of(folder / "own.csv").st_mode & 07777, 0600u);
    EXPECT_EQ(test::file_bytes(folder / "own.csv"), "new");
    EXPECT_EQ(test::file_bytes(folder / "b.csv"), "new");
    EXPECT_EQ(stat_of(folder / "a.csv").st_ino, linked);
    EXPECT_EQ(stat_of(folder / "a.csv").st_nlink, 2u);
    EXPECT_EQ(entries_in(folder.path()), 3u);
  }
}

// Where the folder takes no new file but the file itself can be written, plain bytes go
// into the file in place; nothing is emptied before the first write. A missing file, or
// a database, fails with the folder's refusal.
TEST(PendingFileTest, AFolderThatTakesNoNewFileGetsAPlainFileWrittenInPlace) {
  test::TempFolder folder;
  test::FailingFileOperations files;
  files.fail_every("create_unnamed_file", std::errc::permission_denied);
  files.fail_every("create_new_file", std::errc::permission_denied);
  { std::ofstream(folder / "a.csv") << "older content"; }
  const ino_t before = stat_of(folder / "a.csv").st_ino;
  {
    auto unused = create_beside(folder / "a.csv", kCsvTempPrefix, PendingContent::Plain, files);
    ASSERT_TRUE(unused.has_value());
    EXPECT_TRUE(unused->in_place());
  }
  EXPECT_EQ(test::file_bytes(folder / "a.csv"), "older content");
  auto pending = create_beside(folder / "a.csv", kCsvTempPrefix, PendingContent::Plain, files);
  ASSERT_TRUE(pending.has_value());
  ASSERT_TRUE(pending->write("new").has_value());
  ASSERT_TRUE(pending->place(ExistingTarget::Replace).has_value());
  EXPECT_EQ(test::file_bytes(folder / "a.csv"), "new");
  EXPECT_EQ(stat_of(folder / "a.csv").st_ino, before);

  auto missing = create_beside(folder / "b.csv", kCsvTempPrefix, PendingContent::Plain, files);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), std::errc::permission_denied);
  auto database = create_beside(folder / "a.csv", kBackupTempPrefix, PendingContent::SqliteDatabase, files);
  ASSERT_FALSE(database.has_value());
  EXPECT_EQ(database.error(), std::errc::permission_denied);
}

using test::as_a_user;

// Writes "new" to `target` as a plain file and tells whether it went in place.
bool write_new(const fs::path& target, bool& in_place) {
  auto pending = create_beside(target, kCsvTempPrefix, PendingContent::Plain, system_file_operations());
  if (!pending) return false;
  in_place = pending->in_place();
  return pending->write("new") && pending->place(ExistingTarget::Replace);
}

// Without any stand-in, as a user: a writable file in a folder the user may not write,
// and another user's 0666 file in a shared folder with the sticky bit, are written in
// place (the other user's file stays theirs); a file the user may not write fails.
TEST(PendingFileTest, AUsersWritableFileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
  test::TempFolder root;
  const uid_t user = test::plain_user();
  const uid_t other = ::geteuid() == 0 ? 0 : 1;
  fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path closed = root / "closed";
  fs::create_directory(closed);
  { std::ofstream(closed / "a.csv") << "old"; }
  const fs::path shared = root / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  { std::ofstream(shared / "theirs.csv") << "old"; }
  { std::ofstream(shared / "theirs-read-only.csv") << "old"; }
  fs::permissions(shared / "theirs.csv", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                             fs::perms::group_write | fs::perms::others_read |
                                             fs::perms::others_write);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(closed.c_str(), user, user), 0);
    ASSERT_EQ(::chown((closed / "a.csv").c_str(), user, user), 0);
  }
  fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_exec |
                              fs::perms::others_exec);
  const bool shared_case = ::geteuid() == 0 || stat_of(shared / "theirs.csv").st_uid != user;

  bool in_place = false;
  EXPECT_TRUE(as_a_user([&] { return write_new(closed / "a.csv", in_place) && in_place; }));
  EXPECT_EQ(test::file_bytes(closed / "a.csv"), "new");
  EXPECT_FALSE(as_a_user([&] { return write_new(closed / "b.csv", in_place); }));
  if (shared_case) {
    EXPECT_TRUE(as_a_user([&] { return write_new(shared / "theirs.csv", in_place) && in_place; }));
    EXPECT_EQ(test::file_bytes(shared / "theirs.csv"), "new");
    EXPECT_EQ(stat_of(shared / "theirs.csv").st_uid, other);
    EXPECT_FALSE(as_a_user([&] { return write_new(shared / "theirs-read-only.csv", in_place); }));
    EXPECT_EQ(test::file_bytes(shared / "theirs-read-only.csv"), "old");
  }
  fs::permissions(closed, fs::perms::owner_all);
  EXPECT_EQ(entries_in(closed), 1u);
  EXPECT_EQ(entries_in(shared), 2u);
}

// Without /proc the machine's protections of sticky folders cannot be read: the
// strictest are assumed (fs.protected_regular=2), so another user's 0666 file in a
// group-writable sticky folder (1775), which a plain write may be refused, is neither
// written into nor replaced.
TEST(PendingFileTest, WithoutProcAnotherUsersFileInAGroupStickyFolderIsNeverWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a second user and a mount namespace";
  test::TempFolder root;
  fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path shared = root / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(::chown(shared.c_str(), 0, test::kNobody), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01775), 0);
  { std::ofstream(shared / "theirs.csv") << "old"; }
  ASSERT_EQ(::chown((shared / "theirs.csv").c_str(), 1, 1), 0);
  ASSERT_EQ(::chmod((shared / "theirs.csv").c_str(), 0666), 0);
  const auto outcome = test::in_a_mount_namespace(true, [&] {
    EXPECT_EQ(system_file_operations().sticky_protections().regular, 2);
    bool in_place = false;
    EXPECT_FALSE(as_a_user([&] { return write_new(shared / "theirs.csv", in_place); }));
  });
  if (outcome == test::InNamespace::Unavailable) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(outcome, test::InNamespace::Passed);
  EXPECT_EQ(test::file_bytes(shared / "theirs.csv"), "old");
  EXPECT_EQ(entries_in(shared), 1u);
}

// A process of this user's that holds a lease on `path`, as a file server or a
// colleague's program may. Told of a write, one that lets go takes its time (200 ms) and
// then lets go; one that never lets go keeps holding, so only the kernel ends the lease,
// once its lease-break time is over. Killed when this goes away, if still running.
class LeaseHolder {
 public:
  enum class Told { LetsGo, NeverLetsGo };

  LeaseHolder(const fs::path& path, Told told) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      sigset_t io;
      sigemptyset(&io);
      sigaddset(&io, SIGIO);
      ::sigprocmask(SIG_BLOCK, &io, nullptr);  // the kernel's notice of a write, waited for
      const int fd = ::open(path.c_str(), O_RDONLY);
      const char answer = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0 ? 'y' : 'n';
      (void)!::write(ready[1], &answer, 1);
      if (answer != 'y') ::_exit(2);
      if (told == Told::NeverLetsGo) {
        for (;;) ::pause();
      }
      const timespec wait{10, 0};
      if (::sigtimedwait(&io, nullptr, &wait) != SIGIO) ::_exit(3);
      ::usleep(200 * 1000);
      ::fcntl(fd, F_SETLEASE, F_UNLCK);
      ::_exit(0);
    }
    ::close(ready[1]);
    char answer = 'n';
    held_ = pid_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~LeaseHolder() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  LeaseHolder(const LeaseHolder&) = delete;
  LeaseHolder& operator=(const LeaseHolder&) = delete;

  // Whether the lease was taken (leases are not on every file system).
  bool held() const { return held_; }

  // Waits for a holder that lets go to end: true when it was told of a write and let go.
  bool was_told_and_let_go() {
    int status = 0;
    const bool ended = pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_;
    if (ended) pid_ = -1;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

// A target under a lease (as a file server holds one) is waited for as a plain write
// waits: the holder is told, lets go, and the write goes on.
TEST(PendingFileTest, ALeasedTargetIsWrittenOnceTheLeaseIsBroken) {
  test::TempFolder folder;
  const fs::path target = folder / "leased.csv";
  { std::ofstream(target) << "old"; }
  LeaseHolder holder(target, LeaseHolder::Told::LetsGo);
  if (!holder.held()) GTEST_SKIP() << "no leases on this file system";
  bool in_place = false;
  EXPECT_TRUE(write_new(target, in_place));
  EXPECT_TRUE(holder.was_told_and_let_go()) << "the holder was not told of the write";
  EXPECT_EQ(test::file_bytes(target), "new");
}

// A file that keeps its owner or its other names is written in place. Its earlier
// content stays byte for byte until the whole new content is on the disk beside it; so
// whatever fails or is killed, each of its names holds the earlier file, the new one
// whole, or (only after the copy into it began) anything while a whole copy of the new
// content stands beside it under its own name, which the next write of it removes.
class OwnerKeptWriteTest : public ::testing::Test {
 protected:
  // The names the files go by: the target and its second name; and, where the table
  // gives one, a neighbour in the same folder, also with a second name, whose own write
  // was cut off halfway, so that its whole copy is all that is left of its new content.
  struct Names {
    std::string target = "a.csv";
    std::string second = "b.csv";
    std::string neighbour;
    std::string neighbour_second;
  };

  void SetUp() override {
    for (int i = 0; old_.size() < 300 * 1024; ++i) old_ += "earlier line " + std::to_string(i) + "\r\n";
    for (int i = 0; new_.size() < 400 * 1024; ++i) new_ += "新しい行 " + std::to_string(i) + "\r\n";
    use_names(Names{});
  }

  // Makes the folder's files anew under `names`: the target with the earlier content,
  // and the neighbour as a killed write leaves it.
  void use_names(const Names& names) {
    for (const std::string& name : test::names_in(folder_.path())) fs::remove(folder_ / name);
    names_ = names;
    neighbour_copy_.clear();
    std::ofstream(target(), std::ios::binary) << old_;
    fs::create_hard_link(target(), folder_ / names_.second);  // a second name: written in place
    if (names_.neighbour.empty()) return;
    std::ofstream(folder_ / names_.neighbour, std::ios::binary) << old_;
    fs::create_hard_link(folder_ / names_.neighbour, folder_ / names_.neighbour_second);
    const pid_t child = ::fork();
    if (child == 0) {
      test::FailingFileOperations files;
      files.before_each([&](int, const std::string& step) {
        if (step != "overwrite_with") return;
        std::fstream cut(folder_ / names_.neighbour, std::ios::binary | std::ios::in | std::ios::out);
        cut.write(new_.data(), static_cast<std::streamsize>(new_.size() / 2));
        cut.close();
        ::_exit(0);
      });
      (void)write_to(folder_ / names_.neighbour, files);
      ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the neighbour's write was not cut off";
    for (const std::string& name : test::names_in(folder_.path())) {
      if (name.starts_with(kWholeCopyPrefix)) neighbour_copy_ = name;
    }
    ASSERT_FALSE(neighbour_copy_.empty()) << "the neighbour's cut-off write left no whole copy";
  }

  fs::path target() const { return folder_ / names_.target; }

  // Writes the new content to `path` in four pieces; gives up after `pieces` of them
  // when fewer.
  std::expected<void, std::error_code> write_to(const fs::path& path, FileOperations& files, int pieces = 4) {
    auto pending = create_beside(path, kCsvTempPrefix, PendingContent::Plain, files);
    if (!pending) return std::unexpected(pending.error());
    const std::size_t quarter = new_.size() / 4;
    for (int piece = 0; piece < 4; ++piece) {
      if (piece == pieces) return std::unexpected(std::make_error_code(std::errc::io_error));  // a failed read
      const std::string_view part = std::string_view(new_).substr(piece * quarter, piece == 3 ? std::string::npos : quarter);
      if (auto written = pending->write(part); !written) return written;
    }
    return pending->place(ExistingTarget::Replace);
  }

  // Writes the new content to the target.
  std::expected<void, std::error_code> write(FileOperations& files, int pieces = 4) {
    return write_to(target(), files, pieces);
  }

  // The names the folder holds when nothing of a write of the target is left: the
  // target's, and the neighbour's with its whole copy.
  std::vector<std::string> kept_names() const {
    std::vector<std::string> names{names_.target, names_.second};
    if (!names_.neighbour.empty()) names.insert(names.end(), {names_.neighbour, names_.neighbour_second, neighbour_copy_});
    std::sort(names.begin(), names.end());
    return names;
  }

  // The whole copies of the target's writes beside it.
  std::vector<std::string> whole_copies() const {
    std::vector<std::string> found;
    for (const std::string& name : test::names_in(folder_.path())) {
      if (name.starts_with(kWholeCopyPrefix) && name != neighbour_copy_) found.push_back(name);
    }
    return found;
  }

  // Whether the whole new content stands under a whole copy's name, beside the target or
  // in the private place `private_place`.
  bool a_whole_copy_stands(const fs::path& private_place) const {
    for (const std::string& copy : whole_copies()) {
      if (test::file_bytes(folder_ / copy) == new_) return true;
    }
    for (const std::string& name : test::names_in(private_place)) {
      if (name.starts_with(kWholeCopyPrefix) && test::file_bytes(private_place / name) == new_) return true;
    }
    return false;
  }

  // The earlier file or the new one whole at both names, or a whole copy beside them;
  // a whole copy whose removal failed once the target held the new content is empty;
  // the neighbour's whole copy stays whatever becomes of the target.
  void expect_earlier_or_new_whole(const std::string& trace) {
    SCOPED_TRACE(trace);
    const std::string now = test::file_bytes(target());
    EXPECT_EQ(test::file_bytes(folder_ / names_.second), now);
    std::size_t whole = 0;
    for (const std::string& copy : whole_copies()) {
      const std::string bytes = test::file_bytes(folder_ / copy);
      EXPECT_TRUE(bytes == new_ || (bytes.empty() && now == new_)) << copy;
      if (bytes == new_) ++whole;
    }
    if (now != old_ && now != new_) {
      EXPECT_EQ(whole, 1u) << "a cut-off target with no whole copy";
    }
    if (!neighbour_copy_.empty()) {
      EXPECT_TRUE(test::file_bytes(folder_ / neighbour_copy_) == new_) << "the neighbour's whole copy was taken";
    }
    const std::vector<std::string> kept = kept_names();
    for (const std::string& name : test::names_in(folder_.path())) {
      EXPECT_TRUE(std::find(kept.begin(), kept.end(), name) != kept.end() || name.starts_with(kWholeCopyPrefix) ||
                  name.starts_with(kCsvTempPrefix))
          << name;
    }
  }

  // The fault table: for each place of the temporary, a full disk at each step, a
  // failed read of the records, and a kill before each step and halfway through the copy
  // into the target, each followed by a whole write; the files go by `set`, with the
  // neighbour whose whole copy every write must leave.
  void run_fault_table(const Names& set);

  // A later write of the target succeeds and leaves nothing of the earlier tries.
  void expect_next_write_cleans_up(const std::string& trace) {
    SCOPED_TRACE(trace);
    ASSERT_TRUE(write(system_file_operations()).has_value());
    EXPECT_EQ(test::file_bytes(target()), new_);
    EXPECT_EQ(test::names_in(folder_.path()), kept_names());
    if (!neighbour_copy_.empty()) {
      EXPECT_TRUE(test::file_bytes(folder_ / neighbour_copy_) == new_) << "the neighbour's whole copy was taken";
    }
    std::ofstream(target(), std::ios::binary | std::ios::in) << old_;  // the earlier file again
    fs::resize_file(target(), old_.size());
  }

  test::TempFolder folder_;
  std::string old_;
  std::string new_;
  Names names_;
  std::string neighbour_copy_;  // the name of the neighbour's whole copy, or empty
};

// Where the temporary is made: unnamed beside the target, unnamed but not to be named
// (no /proc, no privilege for that), named there (a file system without unnamed files),
// or in the private place (a folder that takes no new file).
enum class TempPlace { Unnamed, Unnameable, Named, Private };

std::string place_name(TempPlace place) {
  return place == TempPlace::Unnamed      ? "unnamed"
         : place == TempPlace::Unnameable ? "unnamed, not to be named"
         : place == TempPlace::Named      ? "named"
                                          : "private";
}

void make_temporary_in(test::FailingFileOperations& files, TempPlace place) {
  if (place == TempPlace::Unnameable) files.fail_every("name_unnamed_file", std::errc::operation_not_permitted);
  if (place == TempPlace::Named) files.fail_every("create_unnamed_file", std::errc::operation_not_supported);
  if (place == TempPlace::Private) {
    files.fail_every("create_unnamed_file", std::errc::permission_denied);
    files.fail_every("create_new_file", std::errc::permission_denied);
  }
}

// The system's folder for temporary files, while one lives: a folder of the test's own
// ($TMPDIR), so that what a write leaves in the private place can be seen.
class PrivatePlace {
 public:
  PrivatePlace() : had_(std::getenv("TMPDIR") != nullptr), earlier_(had_ ? std::getenv("TMPDIR") : "") {
    ::setenv("TMPDIR", folder_.path().c_str(), 1);
  }
  ~PrivatePlace() { had_ ? (void)::setenv("TMPDIR", earlier_.c_str(), 1) : (void)::unsetenv("TMPDIR"); }
  PrivatePlace(const PrivatePlace&) = delete;
  PrivatePlace& operator=(const PrivatePlace&) = delete;

  const fs::path& path() const { return folder_.path(); }
  fs::path operator/(const fs::path& child) const { return folder_ / child; }

 private:
  test::TempFolder folder_;
  bool had_;
  std::string earlier_;
};

// The sizes of the files in `folder` whose names are not among `kept`: what a write left.
std::vector<std::uintmax_t> sizes_left_in(const fs::path& folder, const std::vector<std::string>& kept) {
  std::vector<std::uintmax_t> sizes;
  for (const std::string& name : test::names_in(folder)) {
    if (std::find(kept.begin(), kept.end(), name) == kept.end()) sizes.push_back(fs::file_size(folder / name));
  }
  return sizes;
}

void OwnerKeptWriteTest::run_fault_table(const Names& set) {
  const PrivatePlace private_place;
  use_names(set);
  for (const TempPlace place : {TempPlace::Unnamed, TempPlace::Unnameable, TempPlace::Named, TempPlace::Private}) {
    const std::string kind = place_name(place);
    test::FailingFileOperations recorder;
    make_temporary_in(recorder, place);
    ASSERT_TRUE(write(recorder).has_value()) << kind;
    EXPECT_EQ(test::file_bytes(folder_ / names_.second), new_) << kind;
    expect_next_write_cleans_up(kind + ", a whole write");
    EXPECT_TRUE(test::names_in(private_place.path()).empty()) << kind << ", a whole write";
    const int steps = recorder.steps();
    const auto& names = recorder.names();
    // The copy into the target: the last overwrite (an earlier one fills a whole copy).
    const int first_copy_step =
        static_cast<int>(names.size() - (std::find(names.rbegin(), names.rend(), "overwrite_with") - names.rbegin()));

    // A full disk at each step.
    for (int step = 1; step <= steps; ++step) {
      test::FailingFileOperations files;
      make_temporary_in(files, place);
      files.fail_at(step, std::errc::no_space_on_device);
      const std::string trace = kind + ", full disk at " + recorder.names()[step - 1] + " (" + std::to_string(step) + ")";
      // No copy into the target begins unless the whole new content stands named.
      bool reserved = false;
      files.before_each([&](int, const std::string& name) {
        if (name == "reserve_space") reserved = true;
        if (name == "overwrite_with" && reserved) {
          EXPECT_TRUE(a_whole_copy_stands(private_place.path())) << trace << ": a copy into the target unprotected";
        }
      });
      auto written = write(files);
      if (written) {
        EXPECT_EQ(test::file_bytes(target()), new_) << trace;
      }
      expect_earlier_or_new_whole(trace);
      if (!written && step < first_copy_step) {
        EXPECT_EQ(test::file_bytes(target()), old_) << trace;
      }
      // A failure before the copy into the target leaves nothing in the private place.
      if (step < first_copy_step) {
        EXPECT_TRUE(test::names_in(private_place.path()).empty()) << trace;
      }
      // A write that failed with the target untouched leaves nothing of itself, beside
      // the target or in the private place; a whole one keeps none of the content
      // anywhere (a file whose removal failed is left empty).
      if (!written && test::file_bytes(target()) == old_) {
        EXPECT_EQ(test::names_in(folder_.path()), kept_names()) << trace;
        EXPECT_TRUE(test::names_in(private_place.path()).empty()) << trace;
      }
      if (written) {
        for (const std::uintmax_t size : sizes_left_in(folder_.path(), kept_names())) EXPECT_EQ(size, 0u) << trace;
        for (const std::uintmax_t size : sizes_left_in(private_place.path(), {})) EXPECT_EQ(size, 0u) << trace;
      }
      for (const std::string& name : test::names_in(private_place.path())) fs::remove(private_place / name);
      expect_next_write_cleans_up(trace);
    }

    // The records fail to be read after some pieces were written.
    for (int pieces = 0; pieces < 4; ++pieces) {
      test::FailingFileOperations files;
      make_temporary_in(files, place);
      ASSERT_FALSE(write(files, pieces).has_value());
      EXPECT_EQ(test::file_bytes(target()), old_) << kind << ", read fails after " << pieces;
      EXPECT_EQ(test::names_in(folder_.path()), kept_names()) << kind;
    }

    // A kill before each step, and one halfway through the copy into the target.
    for (int step = 1; step <= steps; ++step) {
      for (const bool halfway : {false, true}) {
        if (halfway && step != first_copy_step) continue;
        const std::string trace = kind + ", killed " + (halfway ? "halfway through " : "before ") +
                                  recorder.names()[step - 1] + " (" + std::to_string(step) + ")";
        const pid_t child = ::fork();
        if (child == 0) {
          test::FailingFileOperations files;
          make_temporary_in(files, place);
          files.before_each([&](int number, const std::string&) {
            if (number != step) return;
            if (halfway) {
              std::fstream cut(target(), std::ios::binary | std::ios::in | std::ios::out);
              cut.write(new_.data(), static_cast<std::streamsize>(new_.size() / 2));
            }
            ::_exit(0);
          });
          (void)write(files);
          ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << trace;
        // A kill halfway through the copy leaves the target cut off: only beside a whole
        // copy, or, where the folder takes no new name, with one in the private place.
        if (halfway && place != TempPlace::Private) {
          EXPECT_EQ(whole_copies().size(), 1u) << trace;
        }
        // What a kill leaves in the private place is a whole copy, and one stands there
        // whenever the target was cut off.
        const std::vector<std::string> kept = test::names_in(private_place.path());
        EXPECT_LE(kept.size(), 1u) << trace;
        if (halfway && place == TempPlace::Private) {
          EXPECT_EQ(kept.size(), 1u) << trace;
        }
        for (const std::string& name : kept) {
          EXPECT_TRUE(name.starts_with(kWholeCopyPrefix)) << trace;
          EXPECT_TRUE(test::file_bytes(private_place / name) == new_) << trace;
          fs::remove(private_place / name);  // the user took it
        }
        if (!halfway || place != TempPlace::Private) expect_earlier_or_new_whole(trace);
        expect_next_write_cleans_up(trace);
      }
    }
  }
}

TEST_F(OwnerKeptWriteTest, AFullDiskAFailedReadOrAKillAtAnyStepCostsNothingThatWasThere) {
  run_fault_table({"a.csv", "b.csv", "c.csv", "d.csv"});
}

// Two names of 207 bytes that share far more than their first 64: a whole copy's name
// cannot hold either whole, and must still tell them apart.
TEST_F(OwnerKeptWriteTest, TwoLongNamesThatShareTheirHeadAreTwoTargetsAtEveryStep) {
  std::string shared_head;
  while (shared_head.size() < 201) shared_head += "記";
  run_fault_table({shared_head + "_A.csv", "b.csv", shared_head + "_B.csv", "d.csv"});
}

// Whoever may write the folder can put a file of their own at the temporary's name in
// the moment before it is named as the whole copy: that file protects nothing, so the
// write ends there, the target untouched and the file made here emptied.
TEST_F(OwnerKeptWriteTest, AFileSwappedInAtTheTemporarysNameProtectsNothing) {
  test::FailingFileOperations files;
  make_temporary_in(files, TempPlace::Named);
  files.before_each([&](int, const std::string& step) {
    if (step != "rename_no_replace") return;
    for (const std::string& name : test::names_in(folder_.path())) {
      if (!name.starts_with(kCsvTempPrefix)) continue;
      std::ofstream(folder_ / "theirs") << "theirs";
      fs::rename(folder_ / "theirs", folder_ / name);
    }
  });
  auto written = write(files);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), std::errc::operation_canceled);
  EXPECT_TRUE(test::file_bytes(target()) == old_);
  EXPECT_TRUE(test::file_bytes(folder_ / names_.second) == old_);
}

// Asks for the stop from another thread a moment after it is made, as the hosts' stop
// does while a write waits; takes the request back when it goes away.
class StopSoon {
 public:
  StopSoon() : thread_([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    request_stop();
  }) {}
  ~StopSoon() {
    thread_.join();
    withdraw_stop_request();
  }
  StopSoon(const StopSoon&) = delete;
  StopSoon& operator=(const StopSoon&) = delete;

 private:
  std::thread thread_;
};

// The kernel's lease-break time, after which it ends a lease itself: how long a write
// waits for a holder that never lets go.
int lease_break_seconds() {
  std::ifstream setting("/proc/sys/fs/lease-break-time");
  int seconds = 45;
  setting >> seconds;
  return seconds;
}

// A stop asked for while the write waits for a lease that is never let go ends the
// wait, whether it comes at the target's first open or at the copy into it, wherever
// the temporary was made: the write is given up, the target and its other name hold
// the earlier bytes, and nothing of the write is left beside it or in the private
// place. A write that needs no wait goes on whatever was asked.
TEST_F(OwnerKeptWriteTest, AStopEndsAWaitForALeaseThatIsNeverLetGo) {
  if (lease_break_seconds() < 20) GTEST_SKIP() << "a lease-break time too short to tell a cut wait";
  if (!LeaseHolder(target(), LeaseHolder::Told::NeverLetsGo).held()) GTEST_SKIP() << "no leases on this file system";
  const PrivatePlace private_place;
  struct Case {
    const char* name;
    PendingContent content;
    bool leased_at_start;  // else only once the new content is whole, before it is placed
  };
  const Case cases[] = {
      {"a plain write, leased at its start", PendingContent::Plain, true},
      {"a plain write, leased before the copy in", PendingContent::Plain, false},
      {"a database, leased before the copy in", PendingContent::SqliteDatabase, false},
  };
  for (const TempPlace place : {TempPlace::Unnamed, TempPlace::Unnameable, TempPlace::Named, TempPlace::Private}) {
    for (const Case& c : cases) {
      // A database is never made in the private place; a lease at the start is met
      // before any temporary is made.
      if (c.content == PendingContent::SqliteDatabase && place == TempPlace::Private) continue;
      if (c.leased_at_start && place != TempPlace::Unnamed) continue;
      const std::string trace = std::string(c.name) + ", " + place_name(place) + " temporary";
      test::FailingFileOperations files;
      make_temporary_in(files, place);
      std::optional<LeaseHolder> holder;
      std::optional<StopSoon> stop;
      std::chrono::steady_clock::time_point leased;
      auto lease = [&] {
        holder.emplace(target(), LeaseHolder::Told::NeverLetsGo);
        leased = std::chrono::steady_clock::now();
        stop.emplace();
        return holder->held();
      };
      auto written = [&]() -> std::expected<void, std::error_code> {
        if (c.leased_at_start && !lease()) return std::unexpected(std::make_error_code(std::errc::no_lock_available));
        auto pending = create_beside(target(), kCsvTempPrefix, c.content, files);
        if (!pending) return std::unexpected(pending.error());
        if (auto bytes = pending->write(new_); !bytes) return bytes;
        if (!c.leased_at_start && !lease()) return std::unexpected(std::make_error_code(std::errc::no_lock_available));
        return pending->place(ExistingTarget::Replace);
      }();
      const auto waited = std::chrono::steady_clock::now() - leased;
      stop.reset();
      holder.reset();
      // Not a speed goal: the uncut wait is the lease-break time (45 s unless set), the
      // cut one ends within a second; the bound only tells the two apart on a slow machine.
      ASSERT_FALSE(written.has_value()) << trace << ": written after the lease-break time";
      EXPECT_EQ(written.error(), std::errc::operation_canceled) << trace << ": " << written.error().message();
      EXPECT_LT(waited, std::chrono::seconds(10)) << trace;
      EXPECT_EQ(test::file_bytes(target()), old_) << trace;
      EXPECT_EQ(test::file_bytes(folder_ / "b.csv"), old_) << trace;
      EXPECT_EQ(test::names_in(folder_.path()), (std::vector<std::string>{"a.csv", "b.csv"})) << trace;
      EXPECT_TRUE(test::names_in(private_place.path()).empty()) << trace;
    }
  }
  request_stop();
  const bool written = write(system_file_operations()).has_value();
  withdraw_stop_request();
  EXPECT_TRUE(written) << "a write without a lease was given up on a stop";
  EXPECT_EQ(test::file_bytes(target()), new_);
}

}  // namespace
}  // namespace tv
