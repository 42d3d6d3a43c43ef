// Resolving the file a user chose (see chosen_target.h).
#include "maintenance/chosen_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/same_file.h"
#include "maintenance/folder_entries.h"

namespace tv {
namespace {

// At most this many links are followed by hand, on the way and at the final name, as the
// kernel's own limit.
constexpr int kMaxLinkHops = 40;

std::unexpected<ChosenTargetError> failure(int error) {
  return std::unexpected(ChosenTargetError{false, std::error_code(error, std::generic_category())});
}
std::unexpected<ChosenTargetError> refusal() { return std::unexpected(ChosenTargetError{true, {}}); }

bool is_plain_file_name(const std::filesystem::path& name) {
  return !name.empty() && name != "." && name != "..";
}

// Calls `visit` with the folders of the data folder open at `data_fd` (O_PATH serves),
// each held open while it is visited: the data folder itself and every folder in it,
// never through a link, within the bounds of the header (the program's own folders
// are found by name instead, see own_folders).
void for_each_data_folder(int data_fd, const std::function<void(int folder_fd)>& visit) {
  std::size_t seen = 0;
  std::function<void(int, int)> walk = [&](int folder_fd, int depth) {
    ++seen;
    visit(folder_fd);
    if (depth == kDataFolderDepth) return;
    for_each_entry(folder_fd, [&](const char* name, unsigned char type) {
      if (seen >= kDataFolderFolders || std::string_view(name) == "." || std::string_view(name) == "..") return;
      if (type == DT_UNKNOWN) {
        struct stat info {};
        if (::fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
        type = S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
      }
      if (type != DT_DIR) return;
      OpenFile below(open_folder_at(folder_fd, name, O_PATH | O_NOFOLLOW));
      if (below.descriptor() >= 0) walk(below.descriptor(), depth + 1);
    });
  };
  walk(data_fd, 0);
}

// The program's own folders in the data folder, found by name from the held data folder,
// never by the walk: the data folder itself and its safety folder.
struct OwnFolders {
  std::optional<HeldFolder> safety;        // none: no safety folder stands there
  std::vector<FolderIdentity> identities;  // the data folder's, then the safety folder's
};

bool is_own(const OwnFolders& own, int folder_fd) {
  const auto identity = identity_of(folder_fd);
  return identity && std::ranges::find(own.identities, *identity) != own.identities.end();
}

// The own folders of the data folder held as `data_folder`: the safety folder is the
// folder at its name, or the one its link leads to. None when one of them cannot be
// told: the safety folder stands there but cannot be opened, or an identity cannot be
// read.
std::optional<OwnFolders> own_folders(const HeldFolder& data_folder) {
  OwnFolders own;
  const auto data_identity = data_folder.identity();
  if (!data_identity) return std::nullopt;
  own.identities.push_back(*data_identity);
  auto safety = hold_safety_folder(data_folder);
  if (!safety) {
    // Nothing at the name, a file there, or a link that leads to no folder.
    const std::error_code error = safety.error();
    const bool none = error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory ||
                      error == std::errc::too_many_symbolic_link_levels;
    if (!none) return std::nullopt;
    return own;
  }
  const auto safety_identity = safety->identity();
  if (!safety_identity) return std::nullopt;
  own.identities.push_back(*safety_identity);
  own.safety = std::move(*safety);
  return own;
}

// The folders the refusal keeps out of, by device and inode, so that a folder reached by
// any path or mount is told: the data folder and its safety folder, then every folder the
// walk finds in the data folder; none when there is nothing to keep out of (no data folder
// stands, without a pin); an error when it was pinned but is unknown, or one of its own
// folders cannot be told.
std::expected<std::vector<FolderIdentity>, ChosenTargetError> keep_out_of(const DataFolderSource& data) {
  auto identity = data.identity();
  if (!identity) {
    if (data.pinned()) return refusal();
    return std::vector<FolderIdentity>();
  }
  auto folder = hold_data_folder(data);
  if (!folder) return refusal();
  auto own = own_folders(*folder);
  if (!own) return refusal();
  std::vector<FolderIdentity> folders{*identity};
  auto add = [&](FolderIdentity found) {
    if (std::ranges::find(folders, found) == folders.end()) folders.push_back(found);
  };
  for (const FolderIdentity& found : own->identities) add(found);
  for_each_data_folder(folder->descriptor(), [&](int folder_fd) {
    if (auto found = identity_of(folder_fd)) add(*found);
  });
  return folders;
}

bool inside(int folder_fd, const std::vector<FolderIdentity>& data) {
  return !data.empty() && is_at_or_below_any(folder_fd, data);
}

// The folder `name` in `folder_fd`, held only to be walked through and checked (O_PATH).
int open_path_at(int folder_fd, const char* name) { return open_folder_at(folder_fd, name, O_PATH); }

// The text of the link `name` in `folder_fd`; none when it is no link (or nothing is
// there). A link at the final name (`final_name`, giving the machine's protections) that
// the kernel would not follow for a plain write (in a sticky shared folder, one that
// belongs neither to this process's user nor to the folder's owner, under
// fs.protected_symlinks) is `EACCES`, as that write gets; a link on the way (none given)
// is followed whoever owns it, as the kernel's walk does. The link is held while it is
// judged and read, so the text read is the text of the link judged.
std::expected<std::optional<std::string>, int> read_link_at(int folder_fd, const std::filesystem::path& name,
                                                            FileOperations* final_name) {
  OpenFile link(::openat(folder_fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (link.descriptor() < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return std::unexpected(errno);
  }
  struct stat info {};
  if (::fstat(link.descriptor(), &info) != 0) return std::unexpected(errno);
  if (!S_ISLNK(info.st_mode)) return std::optional<std::string>();
  if (final_name != nullptr) {
    struct stat folder {};
    if (::fstat(folder_fd, &folder) != 0) return std::unexpected(errno);
    const uid_t self = ::geteuid();
    // The machine's protections are read only where they decide.
    if (!kernel_follows_link(folder, info.st_uid, self, StickyProtections{.symlinks = true}) &&
        !kernel_follows_link(folder, info.st_uid, self, final_name->sticky_protections())) {
      return std::unexpected(EACCES);
    }
  }
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = ::readlinkat(link.descriptor(), "", target.data(), target.size());
    if (length < 0) return std::unexpected(errno);
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return std::optional<std::string>(std::move(target));
    }
    target.resize(target.size() * 2);
  }
}

// Opens the folder `folder` names, from `start` (a held folder; the root for an absolute
// path), one component at a time as the system walks it, each link on the way followed
// as a plain write's walk follows it: the kernel follows it for the open of the
// component, except where it judges the link as that open's last component
// (fs.protected_symlinks, in a sticky shared folder), which a walk through it never
// does; that link is followed by its text, `hops` counting the links so followed. A
// missing component is made when the rules say so and the folder it goes in lies
// outside the data folder; otherwise it is refused there, or fails where the folder is
// outside.
std::expected<OpenFile, ChosenTargetError> open_folder_path(int start, const std::filesystem::path& folder,
                                                            const ChosenTargetRules& rules,
                                                            const std::vector<FolderIdentity>& data, int& hops) {
  OpenFile here(open_path_at(folder.is_absolute() ? AT_FDCWD : start, folder.is_absolute() ? "/" : "."));
  if (here.descriptor() < 0) return failure(errno);
  for (const std::filesystem::path& part : folder.relative_path()) {
    if (part.empty() || part == ".") continue;
    int next = open_path_at(here.descriptor(), part.c_str());
    if (next < 0 && errno == EACCES) {
      auto link = read_link_at(here.descriptor(), part, nullptr);
      if (!link) return failure(link.error());
      if (!*link) return failure(EACCES);
      if (++hops > kMaxLinkHops) return failure(ELOOP);
      auto through = open_folder_path(here.descriptor(), **link, rules, data, hops);
      if (!through) return std::unexpected(through.error());
      here = std::move(*through);
      continue;
    }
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


// Whether the regular file `file` is one of the files directly in the folder `folder_fd`;
// none when the folder cannot be listed to its end, so that it cannot be told.
std::optional<bool> holds_file(int folder_fd, const struct stat& file) {
  bool found = false;
  const bool listed = for_each_entry(folder_fd, [&](const char* name, unsigned char type) {
    if (found || (type != DT_REG && type != DT_UNKNOWN)) return;
    struct stat info {};
    if (::fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISREG(info.st_mode) && same_inode(info, file)) found = true;
  });
  if (found) return true;
  if (!listed) return std::nullopt;
  return false;
}

// Whether the file at `name` in the folder `folder_fd` (outside the data folder) may be
// one of the data folder's files under another name, and must be looked for there: a
// regular file with a second name, or one mounted at this name, or where the system does
// not say whether it is. A file with one name, standing here, is none of them; the
// listing is then spared, which an ordinary export or backup over an earlier one meets.
bool may_be_another_name(int folder_fd, const std::filesystem::path& name) {
  struct statx there {};
  if (::statx(folder_fd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_NLINK, &there) != 0) return false;
  if (!S_ISREG(there.stx_mode)) return false;
  const bool mount_told = (there.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
  return there.stx_nlink > 1 || !mount_told || (there.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

}  // namespace

std::expected<ChosenTarget, ChosenTargetError> resolve_chosen_target(const DataFolderSource& data,
                                                                     const std::filesystem::path& path,
                                                                     ChosenTargetRules rules, FileOperations& files) {
  if (!path.is_absolute() || !is_plain_file_name(path.filename())) return failure(EINVAL);
  auto data_folders = keep_out_of(data);
  if (!data_folders) return std::unexpected(data_folders.error());
  int hops = 0;
  auto folder = open_folder_path(AT_FDCWD, path.parent_path(), rules, *data_folders, hops);
  if (!folder) return std::unexpected(folder.error());
  std::filesystem::path name = path.filename();
  // The folder's path as reached, for messages.
  std::filesystem::path named = path.parent_path();
  while (rules.follow_link_at_name) {
    auto link = read_link_at(folder->descriptor(), name, &files);
    if (!link) return failure(link.error());
    if (!*link) break;
    if (++hops > kMaxLinkHops) return failure(ELOOP);
    const std::filesystem::path next(**link);
    if (!is_plain_file_name(next.filename())) return failure(EINVAL);
    auto next_folder = open_folder_path(folder->descriptor(), next.parent_path(), rules, *data_folders, hops);
    if (!next_folder) return std::unexpected(next_folder.error());
    folder = std::move(next_folder);
    named = next.is_absolute() ? next.parent_path() : named / next.parent_path();
    name = next.filename();
  }
  if (inside(folder->descriptor(), *data_folders)) return refusal();
  // The name itself may be the data folder (or a folder in it), which is no file to
  // write but one of the data folder's own; or one of its files under another name (a
  // hard link, a file mounted there), which is none to write either, in place or by
  // replacing it.
  if (!data_folders->empty()) {
    OpenFile named_folder(open_path_at(folder->descriptor(), name.c_str()));
    if (named_folder.descriptor() >= 0 && inside(named_folder.descriptor(), *data_folders)) return refusal();
    if (may_be_another_name(folder->descriptor(), name)) {
      struct stat there {};
      if (::fstatat(folder->descriptor(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(there.st_mode) &&
          is_data_folder_file(data, there)) {
        return refusal();
      }
    }
  }
  return ChosenTarget{HeldFolder(std::move(*folder), std::move(named)), std::move(name)};
}

bool is_data_folder_file(const DataFolderSource& data, const struct stat& file) {
  auto folder = hold_data_folder(data);
  if (!folder) return data.pinned();
  return is_data_folder_file(*folder, file);
}

bool is_data_folder_file(const HeldFolder& data_folder, const struct stat& file) {
  // The program's own files: every file directly in the data folder (the live file, its
  // journals, the developer log, a restore's working files) or in its safety folder (the
  // safety copies), each folder listed to its end. One that cannot be told tells nothing,
  // and the file is then taken as one of them.
  auto own = own_folders(data_folder);
  if (!own) return true;
  const auto held_or_untold = [&](const HeldFolder& folder) {
    const auto held = holds_file(folder.descriptor(), file);
    return !held || *held;
  };
  if (held_or_untold(data_folder) || (own->safety && held_or_untold(*own->safety))) return true;
  // The files of the folders a user made in it, as far as the walk reaches.
  bool found = false;
  for_each_data_folder(data_folder.descriptor(), [&](int folder_fd) {
    if (!found && !is_own(*own, folder_fd)) found = holds_file(folder_fd, file).value_or(false);
  });
  return found;
}

}  // namespace tv
