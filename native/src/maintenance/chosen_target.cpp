// Resolving the file a user chose (see chosen_target.h).
#include "maintenance/chosen_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "base/same_file.h"
#include "maintenance/folder_entries.h"

namespace tv {
namespace {

// At most this many links are followed at the final name, as the kernel's own limit.
constexpr int kMaxLinkHops = 40;

std::unexpected<ChosenTargetError> failure(int error) {
  return std::unexpected(ChosenTargetError{false, std::error_code(error, std::generic_category())});
}
std::unexpected<ChosenTargetError> refusal() { return std::unexpected(ChosenTargetError{true, {}}); }

bool is_plain_file_name(const std::filesystem::path& name) {
  return !name.empty() && name != "." && name != "..";
}

// The data folder's identity as the refusal needs it: none when there is nothing to keep
// out of (no data folder stands, without a pin); an error when it was pinned but is
// unknown.
std::expected<std::optional<FolderIdentity>, ChosenTargetError> keep_out_of(const DataFolderSource& data) {
  auto identity = data.identity();
  if (!identity && data.pinned()) return refusal();
  return identity;
}

bool inside(int folder_fd, const std::optional<FolderIdentity>& data) {
  return data && is_at_or_below_folder(folder_fd, *data);
}

// The folder `name` in `folder_fd`, held only to be walked through and checked (O_PATH).
int open_path_at(int folder_fd, const char* name) { return open_folder_at(folder_fd, name, O_PATH); }

// Opens the folder `folder` names, from `start` (a held folder; the root for an absolute
// path), one component at a time as the system walks it. A missing component is made
// when the rules say so and the folder it goes in lies outside the data folder;
// otherwise it is refused there, or fails where the folder is outside.
std::expected<OpenFile, ChosenTargetError> open_folder_path(int start, const std::filesystem::path& folder,
                                                            const ChosenTargetRules& rules,
                                                            const std::optional<FolderIdentity>& data) {
  OpenFile here(open_path_at(folder.is_absolute() ? AT_FDCWD : start, folder.is_absolute() ? "/" : "."));
  if (here.descriptor() < 0) return failure(errno);
  for (const std::filesystem::path& part : folder.relative_path()) {
    if (part.empty() || part == ".") continue;
    int next = open_path_at(here.descriptor(), part.c_str());
    if (next < 0 && errno == ENOENT && part != "..") {
      if (inside(here.descriptor(), data)) return refusal();
      if (!rules.make_missing_folders) return failure(ENOENT);
      if (::mkdirat(here.descriptor(), part.c_str(), 0777) != 0 && errno != EEXIST) return failure(errno);
      next = open_path_at(here.descriptor(), part.c_str());
    }
    if (next < 0) return failure(errno);
    here = OpenFile(next);
  }
  return here;
}

// The text of the link `name` in `folder_fd`; none when it is no link (or nothing is
// there).
std::expected<std::optional<std::string>, int> read_link_at(int folder_fd, const std::filesystem::path& name) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = ::readlinkat(folder_fd, name.c_str(), target.data(), target.size());
    if (length < 0) {
      if (errno == EINVAL || errno == ENOENT) return std::optional<std::string>();
      return std::unexpected(errno);
    }
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return std::optional<std::string>(std::move(target));
    }
    target.resize(target.size() * 2);
  }
}

// Whether the regular file `file` is the file `name` in `folder_fd`, or one of the files
// in the folder `name` there, `depth` levels down at most.
bool holds_file(int folder_fd, const struct stat& file, int depth) {
  bool found = false;
  for_each_entry_name(folder_fd, [&](const char* name) {
    if (found || std::string_view(name) == "." || std::string_view(name) == "..") return;
    struct stat info {};
    if (::fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISREG(info.st_mode) && same_inode(info, file)) found = true;
    if (S_ISDIR(info.st_mode) && depth > 0) {
      const int below = open_folder_at(folder_fd, name, O_NOFOLLOW);
      if (below < 0) return;
      found = holds_file(below, file, depth - 1);
      ::close(below);
    }
  });
  return found;
}

}  // namespace

std::expected<ChosenTarget, ChosenTargetError> resolve_chosen_target(const DataFolderSource& data,
                                                                     const std::filesystem::path& path,
                                                                     ChosenTargetRules rules) {
  if (!path.is_absolute() || !is_plain_file_name(path.filename())) return failure(EINVAL);
  auto data_identity = keep_out_of(data);
  if (!data_identity) return std::unexpected(data_identity.error());
  auto folder = open_folder_path(AT_FDCWD, path.parent_path(), rules, *data_identity);
  if (!folder) return std::unexpected(folder.error());
  std::filesystem::path name = path.filename();
  // The folder's path as reached, for SQLite where /proc does not show the descriptor.
  std::filesystem::path named = path.parent_path();
  for (int hop = 0; rules.follow_link_at_name; ++hop) {
    auto link = read_link_at(folder->descriptor(), name);
    if (!link) return failure(link.error());
    if (!*link) break;
    if (hop == kMaxLinkHops) return failure(ELOOP);
    const std::filesystem::path next(**link);
    if (!is_plain_file_name(next.filename())) return failure(EINVAL);
    auto next_folder = open_folder_path(folder->descriptor(), next.parent_path(), rules, *data_identity);
    if (!next_folder) return std::unexpected(next_folder.error());
    folder = std::move(next_folder);
    named = next.is_absolute() ? next.parent_path() : named / next.parent_path();
    name = next.filename();
  }
  if (inside(folder->descriptor(), *data_identity)) return refusal();
  // The name itself may be the data folder (or a folder in it), which is no file to
  // write but one of the data folder's own.
  if (data_identity && *data_identity) {
    OpenFile named_folder(open_path_at(folder->descriptor(), name.c_str()));
    if (named_folder.descriptor() >= 0 && inside(named_folder.descriptor(), *data_identity)) return refusal();
  }
  return ChosenTarget{HeldFolder(std::move(*folder), std::move(named)), std::move(name)};
}

bool is_data_folder_file(const DataFolderSource& data, const struct stat& file) {
  auto folder = hold_data_folder(data);
  if (!folder) return data.pinned();
  return holds_file(folder->descriptor(), file, 1);
}

}  // namespace tv
