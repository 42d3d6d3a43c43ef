// Telling two spellings of one file apart (see same_file.h), by stat(2): a file is its
// device and inode, not its name.
#include "base/same_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tv {
namespace {

bool stat_of(const std::filesystem::path& path, struct stat& info) { return ::stat(path.c_str(), &info) == 0; }

bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The folder a path's last component lies in; "." for a bare name.
std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// At most this many links are followed, as the kernel's own limit for a path.
constexpr int kMaxLinkHops = 40;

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

std::expected<std::filesystem::path, std::error_code> final_link_target(const std::filesystem::path& path) {
  std::filesystem::path current = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    if (hop == kMaxLinkHops) break;
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    ssize_t length = 0;
    for (;;) {
      length = ::readlink(current.c_str(), target.data(), target.size());
      if (length < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
      if (static_cast<std::size_t>(length) < target.size()) break;
      target.resize(target.size() * 2);  // the link grew since its lstat
    }
    target.resize(static_cast<std::size_t>(length));
    const std::filesystem::path next(target);
    current = next.is_absolute() ? next : folder_of(current) / next;
  }
  return std::unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels));
}

bool is_at_or_below_folder(const std::filesystem::path& path, const FolderIdentity& folder) {
  // The nearest existing folder: the path itself when it is a folder, else its folder,
  // with missing components taken off the end.
  std::filesystem::path start = path;
  struct stat info {};
  if (::stat(start.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    for (;;) {
      if (start.filename() == "..") return true;
      if (!start.has_relative_path()) break;
      start = start.parent_path();
      if (::stat(start.c_str(), &info) == 0) break;
    }
  }
  int current = ::open(start.empty() ? "." : start.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (current < 0) return false;
  // Up the chain by "..", as the kernel walks it, until the root (its own parent).
  for (int depth = 0; depth < 4096; ++depth) {
    struct stat here {};
    if (::fstat(current, &here) != 0) break;
    if (FolderIdentity{here.st_dev, here.st_ino} == folder) {
      ::close(current);
      return true;
    }
    const int parent = ::openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) break;
    struct stat above {};
    const bool top = ::fstat(parent, &above) == 0 && same_inode(above, here);
    ::close(current);
    current = parent;
    if (top) break;
  }
  ::close(current);
  return false;
}

}  // namespace tv
