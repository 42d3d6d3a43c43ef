// Telling two spellings of one file apart (see same_file.h), by stat(2): a file is its
// device and inode, not its name.
#include "base/same_file.h"

#include <sys/stat.h>

namespace tv {
namespace {

bool stat_of(const std::filesystem::path& path, struct stat& info) { return ::stat(path.c_str(), &info) == 0; }

bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The folder a path's last component lies in; "." for a bare name.
std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

}  // namespace

bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat a_info {};
  struct stat b_info {};
  const bool a_exists = stat_of(a, a_info);
  const bool b_exists = stat_of(b, b_info);
  if (a_exists && b_exists) return same_inode(a_info, b_info);
  if (a.filename() != b.filename()) return false;
  struct stat a_folder {};
  struct stat b_folder {};
  return stat_of(folder_of(a), a_folder) && stat_of(folder_of(b), b_folder) && same_inode(a_folder, b_folder);
}

}  // namespace tv
