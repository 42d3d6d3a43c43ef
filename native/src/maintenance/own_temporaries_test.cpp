// Abandoned temporaries of ours are told from those still being written: by the process
// their name tells (gone, or another one with the same id) and by the lock a writer
// holds; nothing but our exact name form, and nothing but plain files, is removed.
#include "maintenance/own_temporaries.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <string>

#include "store/test_folder.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

using test::names_in;

// The id of a process that has ended and been reaped.
pid_t ended_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

std::string name_for(std::string_view prefix, pid_t pid, std::string_view start, std::string_view rest) {
  return std::string(prefix) + "1700000000_" + std::to_string(pid) + "_" + std::string(start) + "_0_" +
         std::string(rest);
}

TEST(OwnTemporariesTest, TheNameCarriesTheProcessAndItsStartTime) {
  const std::string first = own_temporary_name(kCsvTempPrefix, "report.csv");
  const std::string second = own_temporary_name(kCsvTempPrefix, "report.csv");
  EXPECT_NE(first, second);
  EXPECT_TRUE(first.starts_with(".csv_tmp_"));
  EXPECT_NE(first.find("_" + std::to_string(::getpid()) + "_"), std::string::npos);
  EXPECT_TRUE(first.ends_with("_report.csv"));
  std::string long_name;
  while (long_name.size() < 200) long_name += "記";
  EXPECT_LT(own_temporary_name(kBackupTempPrefix, long_name).size(), 128u);
}

// Another account that sees one name in a shared folder cannot put files at the next
// ones first by counting on from its number: a write tries 16 names.
TEST(OwnTemporariesTest, TheNextNamesCannotBeForetoldFromOne) {
  const std::string_view tail = "_b.tvb";
  const std::string seen = own_temporary_name(kWholeCopyPrefix, "b.tvb");
  const std::size_t number_at = seen.rfind('_', seen.size() - tail.size() - 1) + 1;
  const std::uint64_t number = std::stoull(seen.substr(number_at, seen.size() - tail.size() - number_at));
  std::set<std::string> foretold;
  for (std::uint64_t ahead = 1; ahead <= 64; ++ahead) {
    foretold.insert(seen.substr(0, number_at) + std::to_string(number + ahead) + std::string(tail));
  }
  for (int call = 0; call < 16; ++call) {
    EXPECT_FALSE(foretold.contains(own_temporary_name(kWholeCopyPrefix, "b.tvb"))) << seen;
  }
}

TEST(OwnTemporariesTest, OnlyPlainFilesOfAProcessThatIsGoneAreRemoved) {
  test::TempFolder folder;
  const pid_t gone = ended_process();
  const pid_t self = ::getpid();
  const std::vector<std::string> abandoned{
      name_for(kCsvTempPrefix, gone, "12345", "report.csv"),
      name_for(kBackupTempPrefix, gone, "12345", "b.tvb"),
      name_for(kBackupTempPrefix, gone, "12345", "b.tvb-journal"),
      name_for(kCsvTempPrefix, self, "1", "reused-id.csv"),  // this id, but another start time
  };
  const std::string held = name_for(kCsvTempPrefix, gone, "12345", "held.csv");
  const std::string own = own_temporary_name(kBackupTempPrefix, "mine.tvb");
  const std::string link = name_for(kCsvTempPrefix, gone, "12345", "link.csv");
  const std::string folder_name = name_for(kCsvTempPrefix, gone, "12345", "dir.csv");
  const std::vector<std::string> kept_names{
      ".backup_tmp_1700000000_" + std::to_string(gone) + "_0_b.tvb",  // a name of another form
      ".csv_tmp_x",
      "report.csv",
      "csv_tmp_1700000000_" + std::to_string(gone) + "_1_0_x",
  };
  for (const auto& name : abandoned) std::ofstream(folder / name) << "copy";
  for (const auto& name : kept_names) std::ofstream(folder / name) << "not ours";
  std::ofstream(folder / held) << "being written";
  std::ofstream(folder / own) << "being written";
  std::ofstream(folder / "pointed-to") << "kept";
  fs::create_symlink(folder / "pointed-to", folder / link);
  fs::create_directory(folder / folder_name);
  const int holder = ::open((folder / held).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  remove_abandoned_temporaries(folder.path());
  ::close(holder);

  std::vector<std::string> expected = kept_names;
  expected.insert(expected.end(), {held, own, "pointed-to", link, folder_name});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(folder.path()), expected);

  remove_abandoned_temporaries(folder.path());  // once nobody holds it
  EXPECT_FALSE(fs::exists(folder / held));
  EXPECT_TRUE(fs::exists(folder / own));
}

// A whole copy names its target whole where the name fits, as earlier builds named it;
// a longer name is cut to fit 255 bytes but keeps a digest of the whole, so that a write
// of one target removes its own abandoned copies only: never those of a target that
// shares its head, nor one an earlier build cut to the head alone, which could be either.
TEST(OwnTemporariesTest, AWholeCopyTellsItsTargetByTheWholeNameHoweverLong) {
  std::string head;
  while (head.size() < 201) head += "記";
  const std::string a = head + "_A.csv";
  const std::string b = head + "_B.csv";
  std::string longest;
  while (longest.size() + 3 <= 251) longest += "記";
  longest += ".csv";
  for (const std::string& name : {a, longest}) {
    const std::string copy = own_temporary_name(kWholeCopyPrefix, name);
    EXPECT_LE(copy.size(), 255u) << name.size();
    EXPECT_TRUE(copy.ends_with(".csv")) << copy;
  }
  EXPECT_TRUE(own_temporary_name(kWholeCopyPrefix, "report.csv").ends_with("_report.csv"));

  test::TempFolder folder;
  const pid_t gone = ended_process();
  const std::string cut_by_an_earlier_build = name_for(kWholeCopyPrefix, gone, "12345", head.substr(0, 60) + ".csv");
  const std::vector<std::string> of_a{own_temporary_name(kWholeCopyPrefix, a),
                                      name_for(kWholeCopyPrefix, gone, "12345", "a.csv")};
  const std::vector<std::string> kept{own_temporary_name(kWholeCopyPrefix, b), cut_by_an_earlier_build,
                                      name_for(kWholeCopyPrefix, gone, "12345", "b.csv")};
  for (const auto& name : of_a) std::ofstream(folder / name) << "whole";
  for (const auto& name : kept) std::ofstream(folder / name) << "whole";
  remove_abandoned_whole_copies(folder.path(), a);
  remove_abandoned_whole_copies(folder.path(), "a.csv");
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(folder.path()), expected);
}

}  // namespace
}  // namespace tv
