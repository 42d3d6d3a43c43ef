// Files written beside their target and put into place (see pending_file.h).
#include "maintenance/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/data_folder_source.h"
#include "base/file_name.h"
#include "base/private_files.h"
#include "base/same_file.h"
#include "maintenance/own_temporaries.h"
#include "store/try.h"

namespace tv {
namespace {

// How many fresh temporary names a call tries before it gives up. A name can be in the
// way where a process of ours that had the same id and start time left it, or where
// another account that may write the folder put a file there; the random digits of each
// name keep that account from foretelling the next ones (see own_temporaries.cpp), so a
// few tries are enough.
constexpr int kTempNameAttempts = 16;

bool is_plain_file_name(const std::filesystem::path& name) {
  return !name.empty() && name != "." && name != ".." && !name.has_parent_path();
}

// The failures of making a file in a folder that say the folder takes no new file from
// this process, while a file already in it may still be writable.
bool is_refused_in_folder(const std::error_code& error) {
  return error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
         error == std::errc::read_only_file_system;
}

// Whether the new file can be given the owner and group of `target`, as a replacement
// must be to keep them: root may give any; another user may keep only a file of their
// own, in a group they are in.
bool can_keep_owner(const FileMetadata& target) {
  const uid_t self = ::geteuid();
  if (self == 0) return true;
  if (target.owner != self) return false;
  if (target.group == ::getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, target.group) != groups.begin() + got;
}

// Whether a file at the target must be written in place rather than replaced: a
// replacement would give its other names the old content, or could not keep its owner
// (another user's file, which a replacement would hand to this process).
bool must_write_in_place(const FileMetadata& target) {
  if (target.type != FileMetadata::Type::Regular) return false;
  return target.links > 1 || !can_keep_owner(target);
}

// Whether a failure of the folder's sync leaves the placed file as it is: a folder this
// process may write and search but not read cannot be opened for it (or a file system
// refuses it), and the file's own data is on the disk already.
bool is_sync_refused(const std::error_code& error) {
  return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

// Refuses (`permission_denied`) a regular file owned by `owner` in `folder` that the
// kernel would not let a plain write's O_CREAT open have: another user's file in a sticky
// shared folder, under fs.protected_regular. Such a file is neither written into nor
// replaced (a replacement would keep its owner and mode, and give that user the content
// all the same).
std::expected<void, std::error_code> require_open_as_a_plain_write(const HeldFolder& folder, uid_t owner,
                                                                   FileOperations& files) {
  struct stat shared {};
  if (::fstat(folder.descriptor(), &shared) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  if ((shared.st_mode & S_ISVTX) != 0 &&
      !kernel_allows_create_open(shared, true, owner, ::geteuid(), files.sticky_protections())) {
    return std::unexpected(std::make_error_code(std::errc::permission_denied));
  }
  return {};
}

// The target opened for writing in place, as a plain write's open would reach it (see
// require_open_as_a_plain_write, judged on the file opened).
std::expected<OpenFile, std::error_code> open_in_place(const HeldFolder& folder, const std::filesystem::path& target,
                                                       FileOperations& files) {
  TV_ASSIGN_OR_RETURN(OpenFile file, files.open_for_rewrite(folder.at(target)));
  struct stat opened {};
  if (::fstat(file.descriptor(), &opened) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  TV_RETURN_IF_ERROR(require_open_as_a_plain_write(folder, opened.st_uid, files));
  return file;
}

// The permission bits of this process's mask for new files: from /proc where it shows
// them, else by setting a strict mask for a moment and putting the old one back (a file
// made by another thread meanwhile is made stricter, never more open).
mode_t process_umask() {
  static const mode_t mask = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (!line.starts_with("Umask:")) continue;
      std::string_view digits(line);
      digits.remove_prefix(6);
      while (!digits.empty() && (digits.front() == '\t' || digits.front() == ' ')) digits.remove_prefix(1);
      mode_t value = 0;
      for (char c : digits) {
        if (c < '0' || c > '7') break;
        value = static_cast<mode_t>(value * 8 + static_cast<mode_t>(c - '0'));
      }
      return static_cast<mode_t>(value & 0777);
    }
    const mode_t old = ::umask(077);
    ::umask(old);
    return old;
  }();
  return mask;
}

// The mode a new file gets: what the temporaries used to be made with, under the mask.
constexpr mode_t kNewFileMode = 0644;

// Calls `use` with fresh temporary names until one is free: the name `use` took, or the
// failure of its last try (a taken name is tried again, up to kTempNameAttempts times;
// any other failure ends the tries).
template <typename Use>
std::expected<std::filesystem::path, std::error_code> on_a_fresh_temp_name(const std::filesystem::path& target,
                                                                           std::string_view prefix, Use use) {
  std::error_code last;
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    const std::filesystem::path temp = own_temporary_name(prefix, target.native());
    auto used = use(temp);
    if (used) return temp;
    last = used.error();
    if (last != std::errc::file_exists) break;
  }
  return std::unexpected(last);
}

// The failures of PendingFile's own: the caller's check refused the target.
class PendingFileCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "pending file"; }
  std::string message(int) const override { return "the target was refused by the caller's check"; }
};

// Whether a copy over `target` that failed changed none of it: the copy writes through
// the target's own offset from its beginning (see FileOperations::overwrite_with).
bool left_untouched(const OpenFile& target) { return ::lseek(target.descriptor(), 0, SEEK_CUR) == 0; }

// The identity of the open file `file` and of the name `name` in `folder` agree.
bool names_file(int folder, const std::filesystem::path& name, const OpenFile& file) {
  struct stat held {};
  struct stat named {};
  return ::fstat(file.descriptor(), &held) == 0 && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         same_inode(held, named);
}

}  // namespace

std::error_code target_refused() {
  static const PendingFileCategory category;
  return {1, category};
}

// 1. Made.
std::expected<PendingFile, std::error_code> PendingFile::create_beside(const HeldFolder& held,
                                                                       const std::filesystem::path& target,
                                                                       std::string_view prefix, PendingContent content,
                                                                       FileOperations& files) {
  if (!is_plain_file_name(target)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  TV_ASSIGN_OR_RETURN(HeldFolder folder, held.duplicate());
  remove_abandoned_temporaries(folder.itself());
  const bool plain = content == PendingContent::Plain;

  std::optional<FileMetadata> existing;
  auto there = files.link_metadata(folder.at(target));
  if (!there && !is_not_found(there.error())) return std::unexpected(there.error());
  if (there) existing = *there;
  const bool regular = existing && existing->type == FileMetadata::Type::Regular;
  // A pipe, a socket or a device is no file to replace, by either content; nor another
  // user's file that the kernel keeps from a plain write in a sticky shared folder.
  if (existing && existing->type == FileMetadata::Type::Other) return std::unexpected(not_a_regular_file());
  if (regular && existing->owner != ::geteuid()) {
    TV_RETURN_IF_ERROR(require_open_as_a_plain_write(folder, existing->owner, files));
  }
  // A plain write could not open it: neither may the new content take its place.
  if (plain && regular) TV_RETURN_IF_ERROR(open_in_place(folder, target, files));
  const bool copy_in = regular && must_write_in_place(*existing);
  auto make = [&](Made made, std::filesystem::path temp, OpenFile file, bool in_place) {
    return PendingFile(made, std::move(folder), target, std::move(temp), std::move(file), content, files, prefix,
                       in_place);
  };

  if (auto unnamed = files.create_unnamed_file(folder.itself())) {
    return make(Made::UnnamedBeside, {}, std::move(*unnamed), copy_in);
  }
  OpenFile made;
  auto create = [&](const std::filesystem::path& name) -> std::expected<void, std::error_code> {
    TV_ASSIGN_OR_RETURN(made, files.create_new_file(folder.at(name)));
    return {};
  };
  auto temp = on_a_fresh_temp_name(target, prefix, create);
  if (temp) {
    hold_own_temporary(made);
    return make(Made::NamedBeside, std::move(*temp), std::move(made), copy_in);
  }
  // The folder takes no new file, while the file itself can be written: the content is
  // made whole where only this process reaches it, and then copied in.
  if (plain && regular && is_refused_in_folder(temp.error())) {
    if (auto hidden = files.create_private_file()) return make(Made::Private, {}, std::move(*hidden), true);
  }
  return std::unexpected(temp.error());
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : made_(other.made_),
      folder_(std::move(other.folder_)),
      target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      file_(std::move(other.file_)),
      content_(other.content_),
      files_(other.files_),
      prefix_(std::move(other.prefix_)),
      copy_in_(other.copy_in_),
      private_place_(std::move(other.private_place_)),
      settled_(other.settled_) {
  other.settled_ = true;
}

PendingFile::~PendingFile() { discard(); }

std::filesystem::path PendingFile::sqlite_path() const {
  return descriptor_path(file_.descriptor());
}

// 2. Filled.
std::expected<void, std::error_code> PendingFile::write(std::string_view bytes) {
  return files_->write_file(file_, bytes);
}

// 3. Whole: the road chosen.
std::expected<void, std::error_code> PendingFile::place(ExistingTarget existing,
                                                        const std::function<bool(const struct stat&)>& may_copy_into,
                                                        NewFileMode new_file) {
  struct stat whole {};
  if (::fstat(file_.descriptor(), &whole) != 0) return give_up(std::error_code(errno, std::generic_category()));
  // A database is never an empty file.
  if (content_ == PendingContent::SqliteDatabase && whole.st_size == 0) {
    return give_up(std::make_error_code(std::errc::io_error));
  }
  // A file that must keep its owner or its other names, or one in a folder that takes
  // no new file, is written in place (the target is looked at again: it may have
  // changed since the start).
  auto old = files_->link_metadata(folder_.at(target_));
  if (!old && !is_not_found(old.error())) return give_up(old.error());
  const bool old_regular = old && old->type == FileMetadata::Type::Regular;
  if (old_regular && (made_ == Made::Private || must_write_in_place(*old))) {
    if (existing == ExistingTarget::Keep) return give_up(std::make_error_code(std::errc::file_exists));
    return copy_into_target(may_copy_into);
  }
  if (made_ == Made::Private) {
    return give_up(std::make_error_code(old ? std::errc::file_exists : std::errc::permission_denied));
  }
  return rename_onto_target(existing, new_file);
}

std::expected<FileMetadata, std::error_code> PendingFile::placed_mode(ExistingTarget existing, NewFileMode new_file) {
  if (existing == ExistingTarget::Replace) {
    // A mode that cannot be read is not guessed: a private file must not come back open.
    auto old = files_->link_metadata(folder_.at(target_));
    if (!old && !is_not_found(old.error())) return std::unexpected(old.error());
    if (old && old->type == FileMetadata::Type::Regular) return *old;
    // Put there while the file was written: it stays, and nothing takes its place.
    if (old && old->type == FileMetadata::Type::Other) return std::unexpected(not_a_regular_file());
  }
  FileMetadata fresh;
  struct stat own {};
  if (::fstat(file_.descriptor(), &own) == 0) {
    fresh.owner = own.st_uid;
    fresh.group = own.st_gid;
  }
  fresh.mode = new_file == NewFileMode::Private ? kPrivateFileMode : kNewFileMode & ~process_umask();
  return fresh;
}

// 4r. By rename.
std::expected<void, std::error_code> PendingFile::rename_onto_target(ExistingTarget existing, NewFileMode new_file) {
  // Whole now: the temporary takes the mode it is to have. One that cannot be set (a file
  // system without modes) leaves the temporary's own, which is no reason to fail.
  auto mode = placed_mode(existing, new_file);
  if (!mode) return give_up(mode.error());
  (void)files_->take_mode_and_owner(file_, *mode);
  // Through the descriptor it was made with (SQLite wrote a database through a copy of
  // it): a mode that forbids reading does not keep it from the disk.
  if (auto flushed = files_->flush_open_file(file_); !flushed) return give_up(flushed.error());
  if (made_ == Made::UnnamedBeside) {
    // Named only now that it is whole: a kill before this left nothing behind.
    hold_own_temporary(file_);
    auto named = on_a_fresh_temp_name(target_, prefix_, [&](const std::filesystem::path& name) {
      return files_->name_unnamed_file(file_, folder_.at(name));
    });
    if (!named) return give_up(named.error());
    temp_ = std::move(*named);
  }
  // What goes into place is the file made here and written through, never another one
  // put at the temporary's name meanwhile.
  if (!names_file(folder_.descriptor(), temp_, file_)) return give_up(std::make_error_code(std::errc::operation_canceled));
  auto placed = existing == ExistingTarget::Replace ? files_->rename_replacing(folder_.at(temp_), folder_.at(target_))
                                                    : files_->rename_keeping(folder_.at(temp_), folder_.at(target_));
  if (!placed) return give_up(placed.error());
  settled_ = true;
  // Another user who may write the folder can swap a file in at the temporary's name in
  // the moment before the rename: what now stands at the target is then not passed off
  // as the new file, and the file made here, wherever it went, keeps nothing.
  if (!names_file(folder_.descriptor(), target_, file_)) {
    (void)files_->empty_file(file_);
    file_.close();
    return std::unexpected(std::make_error_code(std::errc::operation_canceled));
  }
  file_.close();
  forget_whole_copies();
  auto synced = files_->flush_folder(folder_.itself());
  if (!synced && is_sync_refused(synced.error())) return {};
  return synced;
}

// 4 to 8. In place.
std::expected<void, std::error_code> PendingFile::copy_into_target(
    const std::function<bool(const struct stat&)>& may_copy_into) {
  // 4. Judged: the whole content on the disk, where only this process reaches it; the
  // target as a plain write opens it, judged on that descriptor.
  if (auto flushed = files_->flush_open_file(file_); !flushed) return give_up(flushed.error());
  auto target = open_in_place(folder_, target_, *files_);
  if (!target) return give_up(target.error());
  if (may_copy_into) {
    struct stat opened {};
    if (::fstat(target->descriptor(), &opened) != 0) return give_up(std::error_code(errno, std::generic_category()));
    if (!may_copy_into(opened)) return give_up(target_refused());
  }
  // 5. Protected: the whole content named, and that name on the disk, before the target
  // changes.
  auto protected_copy = protect();
  if (!protected_copy) return give_up(protected_copy.error());
  WholeCopy& whole = *protected_copy;
  auto give_up_whole = [&](std::error_code error) {
    give_up_name(whole.folder, whole.name, file_of(whole));
    return give_up(error);
  };
  // 6. Reserved: a full disk fails here, the target as it was.
  struct stat size {};
  if (::fstat(file_.descriptor(), &size) != 0) return give_up_whole(std::error_code(errno, std::generic_category()));
  if (auto reserved = files_->reserve_space(*target, static_cast<std::uintmax_t>(size.st_size)); !reserved) {
    return give_up_whole(reserved.error());
  }
  // 7. Copied. Once a byte of the target changed, a failure leaves the whole copy where
  // it stands, for the user.
  auto copied = files_->overwrite_with(*target, file_);
  if (!copied && left_untouched(*target)) return give_up_whole(copied.error());
  settled_ = true;
  if (copied) copied = files_->flush_open_file(*target);
  if (!copied) return copied;
  // 8. Done: the target holds it all. Its whole copy goes, or, should another user have
  // moved it away meanwhile, is emptied, so that nothing of it stays under their name.
  give_up_name(whole.folder, whole.name, file_of(whole));
  forget_whole_copies();
  return {};
}

// 5. Protected.
std::expected<PendingFile::WholeCopy, std::error_code> PendingFile::protect() {
  std::expected<WholeCopy, std::error_code> whole = std::unexpected(std::error_code());
  switch (made_) {
    case Made::NamedBeside: {
      // The temporary's name given over to a whole copy's.
      auto renamed = on_a_fresh_temp_name(target_, kWholeCopyPrefix, [&](const std::filesystem::path& name) {
        return files_->rename_keeping(folder_.at(temp_), folder_.at(name));
      });
      if (!renamed) return std::unexpected(renamed.error());
      temp_.clear();
      whole = WholeCopy{folder_.descriptor(), std::move(*renamed), {}};
      break;
    }
    case Made::UnnamedBeside: {
      hold_own_temporary(file_);
      auto named = on_a_fresh_temp_name(target_, kWholeCopyPrefix, [&](const std::filesystem::path& name) {
        return files_->name_unnamed_file(file_, folder_.at(name));
      });
      if (named) {
        whole = WholeCopy{folder_.descriptor(), std::move(*named), {}};
      } else if (is_refused_in_folder(named.error())) {
        // Without /proc an unnamed file may need a privilege to be named: a copy instead.
        whole = fill_a_copy_beside();
      } else {
        return std::unexpected(named.error());
      }
      break;
    }
    case Made::Private: {
      whole = fill_a_copy_beside();
      if (whole || !is_refused_in_folder(whole.error())) break;
      // The folder takes no new name: the whole content is named where it was made.
      TV_ASSIGN_OR_RETURN(private_place_, hold_folder(private_temporary_folder()));
      hold_own_temporary(file_);
      auto named = on_a_fresh_temp_name(target_, kWholeCopyPrefix, [&](const std::filesystem::path& name) {
        return files_->name_unnamed_file(file_, private_place_.at(name));
      });
      if (!named) return std::unexpected(named.error());
      whole = WholeCopy{private_place_.descriptor(), std::move(*named), {}};
      break;
    }
  }
  if (!whole) return whole;
  // What protects the target is the file made here, never one that whoever may write the
  // folder put at a temporary's name before it was renamed.
  if (!names_file(whole->folder, whole->name, file_of(*whole))) {
    give_up_name(whole->folder, whole->name, file_of(*whole));
    return std::unexpected(std::make_error_code(std::errc::operation_canceled));
  }
  auto synced = files_->flush_folder(FileAt(whole->folder, "."));
  if (!synced && !is_sync_refused(synced.error())) {
    give_up_name(whole->folder, whole->name, file_of(*whole));
    return std::unexpected(synced.error());
  }
  return whole;
}

std::expected<PendingFile::WholeCopy, std::error_code> PendingFile::fill_a_copy_beside() {
  OpenFile copy;
  auto made = on_a_fresh_temp_name(target_, prefix_,
                                   [&](const std::filesystem::path& name) -> std::expected<void, std::error_code> {
                                     TV_ASSIGN_OR_RETURN(copy, files_->create_new_file(folder_.at(name)));
                                     return {};
                                   });
  if (!made) return std::unexpected(made.error());
  hold_own_temporary(copy);
  auto given_up = [&](std::error_code error) {
    give_up_name(folder_.descriptor(), *made, copy);
    return std::unexpected(error);
  };
  auto filled = files_->overwrite_with(copy, file_);
  if (filled) filled = files_->flush_open_file(copy);
  if (!filled) return given_up(filled.error());
  auto named = on_a_fresh_temp_name(target_, kWholeCopyPrefix, [&](const std::filesystem::path& name) {
    return files_->rename_keeping(folder_.at(*made), folder_.at(name));
  });
  if (!named) return given_up(named.error());
  return WholeCopy{folder_.descriptor(), std::move(*named), std::move(copy)};
}

void PendingFile::give_up_name(int folder, const std::filesystem::path& name, OpenFile& file) {
  if (name.empty() || file.descriptor() < 0) return;
  if (names_file(folder, name, file) && files_->remove_file(FileAt(folder, name))) return;
  (void)files_->empty_file(file);
}

// Only beside the target: a whole copy left in the private place may be of another
// target of the same name, in another folder, that still needs it.
void PendingFile::forget_whole_copies() { remove_abandoned_whole_copies(folder_.itself(), target_.native()); }

std::unexpected<std::error_code> PendingFile::give_up(std::error_code error) {
  discard();
  return std::unexpected(error);
}

void PendingFile::discard() {
  if (settled_) return;
  settled_ = true;
  give_up_name(folder_.descriptor(), temp_, file_);
  file_.close();
}

}  // namespace tv
