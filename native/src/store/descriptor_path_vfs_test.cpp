// Where the descriptor-path VFS cannot be set up, a path through a descriptor fails to
// open rather than falling back to the name its link leads to.
#include "store/descriptor_path_vfs.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/data_folder_source.h"
#include "store/sqlite.h"
#include "store/test_folder.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// Run first in a fresh process: makes the default VFS one whose path calls cannot be
// replaced (as on a platform that does not let them be), so the descriptor-path VFS is
// never set up; then tells whether a path through a held folder's descriptor was refused
// without a file made by the folder's name, while a plain path still opens.
bool held_paths_are_refused_without_the_vfs() {
  static sqlite3_vfs fixed = *sqlite3_vfs_find(nullptr);
  fixed.iVersion = 2;
  fixed.zName = "fixed-calls";
  fixed.pNext = nullptr;
  if (sqlite3_vfs_register(&fixed, 1) != SQLITE_OK) return false;
  test::TempFolder folder;
  const int held = ::open(folder.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (held < 0) return false;
  constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  const bool refused = !Connection::open(descriptor_path(held) / "held.sqlite3", kFlags).has_value();
  const bool plain = Connection::open(folder / "plain.sqlite3", kFlags).has_value();
  const bool none_by_name = !fs::exists(folder / "held.sqlite3");
  ::close(held);
  return descriptor_path_vfs_name() == nullptr && refused && plain && none_by_name;
}

TEST(DescriptorPathVfsTest, WithoutItAPathThroughADescriptorIsNeverOpenedByName) {
  // Re-run in a process of its own, where no connection was opened before.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(held_paths_are_refused_without_the_vfs() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tv
