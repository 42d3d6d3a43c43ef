// Where a chosen file lands: one table of targets against a held data folder (links at
// the name and on the way, the data folder itself, folders not made yet, ".." through
// them), the refusal while the data folder is away from its name, and the data folder's
// files told by inode under another name, however many folders stand beside its own.
#include "maintenance/chosen_target.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "store/test_folder.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

struct stat stat_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

std::optional<FolderIdentity> held_identity(const fs::path& folder) {
  const struct stat info = stat_of(folder);
  return FolderIdentity{info.st_dev, info.st_ino};
}

class ChosenTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(data_ / "restore-backups");
    { std::ofstream(data_ / "トルバネル.sqlite3") << "live"; }
    { std::ofstream(data_ / "restore-backups" / "safety.tvb") << "safety"; }
    fs::create_directories(out_ / "bk");
    { std::ofstream(out_ / "mine.csv") << "mine"; }
    fs::create_symlink(data_, out_ / "data-link");
    fs::create_symlink(data_ / "トルバネル.sqlite3", out_ / "live-link.csv");
    fs::create_symlink(out_ / "live-link.csv", out_ / "chain.csv");
    fs::create_symlink(data_ / "missing-wal", out_ / "dangling.csv");
    fs::create_symlink("mine.csv", out_ / "relative-link.csv");
  }

  test::TempFolder root_;
  fs::path data_ = root_ / "data";
  fs::path out_ = root_ / "out";
};

TEST_F(ChosenTargetTest, EachTargetLandsWhereItsLinksLeadAndNeverInTheDataFolder) {
  enum class Outcome { Lands, Refused, Fails };
  struct Case {
    fs::path path;
    bool make_folders;
    Outcome outcome;
    fs::path folder = {};  // where it lands
    std::string name = {};
  };
  const std::vector<Case> cases{
      {out_ / "mine.csv", false, Outcome::Lands, out_, "mine.csv"},
      {out_ / "relative-link.csv", false, Outcome::Lands, out_, "mine.csv"},
      {out_ / "new.csv", false, Outcome::Lands, out_, "new.csv"},
      {data_ / "トルバネル.sqlite3", false, Outcome::Refused},
      {data_ / "restore-backups" / "x.csv", false, Outcome::Refused},
      {out_ / "data-link" / "x.csv", false, Outcome::Refused},
      {out_ / "live-link.csv", false, Outcome::Refused},
      {out_ / "chain.csv", false, Outcome::Refused},
      {out_ / "dangling.csv", false, Outcome::Refused},
      {data_, false, Outcome::Refused},             // the data folder itself as the name
      {out_ / "data-link", false, Outcome::Refused},
      {data_ / "new" / "x.csv", true, Outcome::Refused},   // never made inside
      {out_ / "bk" / "new1" / ".." / "r.tvb", true, Outcome::Lands, out_ / "bk", "r.tvb"},
      {out_ / "bk" / "new2" / ".." / "r.csv", false, Outcome::Fails},
      {out_ / "bk" / "a" / "b" / "z.tvb", true, Outcome::Lands, out_ / "bk" / "a" / "b", "z.tvb"},
      {"relative.csv", false, Outcome::Fails},
      {out_ / "..", false, Outcome::Fails},
      {out_ / "kept.tvb", true, Outcome::Refused},  // the safety copy under another name
  };
  fs::create_hard_link(data_ / "restore-backups" / "safety.tvb", out_ / "kept.tvb");
  test::HeldDataFolder held(data_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto chosen = resolve_chosen_target(held.source(), c.path, ChosenTargetRules{true, c.make_folders});
    switch (c.outcome) {
      case Outcome::Lands:
        ASSERT_TRUE(chosen.has_value()) << chosen.error().error.message();
        EXPECT_EQ(chosen->folder.identity(), held_identity(c.folder));
        EXPECT_EQ(chosen->name, c.name);
        break;
      case Outcome::Refused:
        ASSERT_FALSE(chosen.has_value());
        EXPECT_TRUE(chosen.error().refused);
        break;
      case Outcome::Fails:
        ASSERT_FALSE(chosen.has_value());
        EXPECT_FALSE(chosen.error().refused);
        break;
    }
  }
  EXPECT_FALSE(fs::exists(data_ / "new"));
  EXPECT_TRUE(fs::is_directory(out_ / "bk" / "new1"));
  EXPECT_FALSE(fs::exists(out_ / "bk" / "new2"));
  // A name that must stay free is taken as it is, a link there included.
  auto kept = resolve_chosen_target(held.source(), out_ / "live-link.csv", ChosenTargetRules{false, false});
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->name, "live-link.csv");
}

// The refusal compares with the held folder, so it holds while the folder is away from
// its name (moved, with a link where it was), and it fails closed when the folder could
// not be opened at start.
TEST_F(ChosenTargetTest, TheRefusalHoldsWhileTheDataFolderIsAwayFromItsName) {
  test::HeldDataFolder held(data_);
  fs::rename(data_, root_ / "moved");
  fs::create_symlink(root_ / "moved", out_ / "moved-link");
  auto chosen = resolve_chosen_target(held.source(), out_ / "moved-link" / "x.csv", ChosenTargetRules{});
  ASSERT_FALSE(chosen.has_value());
  EXPECT_TRUE(chosen.error().refused);

  DataFolderSource unopened = test::data_folder_at(data_);
  unopened.pin_to(std::nullopt);
  auto unknown = resolve_chosen_target(unopened, out_ / "mine.csv", ChosenTargetRules{});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_TRUE(unknown.error().refused);
}

// A file about to be written in place is one of the data folder's when it shares an
// inode with a file there or in its safety copy folder.
TEST_F(ChosenTargetTest, TheDataFolderFilesAreToldByInodeUnderAnotherName) {
  fs::create_hard_link(data_ / "restore-backups" / "safety.tvb", out_ / "kept.csv");
  fs::create_hard_link(data_ / "トルバネル.sqlite3", out_ / "live.csv");
  test::HeldDataFolder held(data_);
  EXPECT_TRUE(is_data_folder_file(held.source(), stat_of(out_ / "kept.csv")));
  EXPECT_TRUE(is_data_folder_file(held.source(), stat_of(out_ / "live.csv")));
  EXPECT_FALSE(is_data_folder_file(held.source(), stat_of(out_ / "mine.csv")));
}

// Makes `count` folders in `folder`, named after `prefix`.
void make_folders(const fs::path& folder, const std::string& prefix, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) fs::create_directory(folder / (prefix + std::to_string(i)));
}

// The safety folder and its copies are the data folder's own however many folders a user
// made beside it: with more than the walk reaches made both before and after it (so that
// it lies past the walk's bound whether the file system lists in the order of making or
// its reverse; the walk never follows the link, so that case shows it in any order), in
// the data folder or as the folder its link leads to, a safety copy's hard link is told
// and the folder itself is refused.
TEST_F(ChosenTargetTest, TheSafetyCopiesAreKnownHoweverManyFoldersStandBesideThem) {
  const fs::path elsewhere = out_ / "elsewhere";
  fs::create_directories(elsewhere);
  { std::ofstream(elsewhere / "linked-safety.tvb") << "safety"; }
  fs::remove_all(data_ / "restore-backups");
  make_folders(data_, "before-", kDataFolderFolders + 1);
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "a link to a folder outside" : "a folder in the data folder");
    const fs::path safety = linked ? elsewhere : data_ / "restore-backups";
    if (linked) {
      fs::remove_all(data_ / "restore-backups");
      fs::create_directory_symlink(elsewhere, data_ / "restore-backups");
    } else {
      fs::create_directory(safety);
      { std::ofstream(safety / "safety.tvb") << "safety"; }
      make_folders(data_, "after-", kDataFolderFolders + 1);
    }
    const fs::path copy = safety / (linked ? "linked-safety.tvb" : "safety.tvb");
    const fs::path kept = out_ / (linked ? "kept-linked.csv" : "kept.csv");
    fs::create_hard_link(copy, kept);
    test::HeldDataFolder held(data_);
    EXPECT_TRUE(is_data_folder_file(held.source(), stat_of(kept)));
    EXPECT_FALSE(is_data_folder_file(held.source(), stat_of(out_ / "mine.csv")));
    auto as_target = resolve_chosen_target(held.source(), kept, ChosenTargetRules{true, false});
    EXPECT_TRUE(!as_target && as_target.error().refused);
    for (const fs::path& target : {elsewhere / "x.tvb", elsewhere / "linked-safety.tvb"}) {
      auto chosen = resolve_chosen_target(held.source(), target, ChosenTargetRules{true, true});
      if (linked) {
        ASSERT_FALSE(chosen.has_value()) << target;
        EXPECT_TRUE(chosen.error().refused);
      } else {
        EXPECT_TRUE(chosen.has_value()) << target;  // an ordinary folder while nothing links it
      }
    }
  }
}

}  // namespace
}  // namespace tv
