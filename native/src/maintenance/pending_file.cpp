// Files written beside their target and put into place (see pending_file.h).
#include "maintenance/pending_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

#include "base/file_name.h"
#include "maintenance/own_temporaries.h"
#include "store/try.h"

namespace tv {
namespace {

// How many fresh temporary names a call tries before it gives up: only leftovers of
// another process that had the same id and start time can be in the way.
constexpr int kTempNameAttempts = 16;

bool is_plain_file_name(const std::filesystem::path& name) {
  return !name.empty() && name != "." && name != "..";
}

// The failures of making a file in a folder that say the folder takes no new file from
// this process, while a file already in it may still be writable.
bool is_refused_in_folder(const std::error_code& error) {
  return error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
         error == std::errc::read_only_file_system;
}

// Whether a file at the target must be written in place rather than replaced: a
// replacement would give its other names the old content, or, in a folder with the
// sticky bit, could not take the place of another user's file.
bool must_write_in_place(const FileMetadata& target, FileOperations& files, const std::filesystem::path& folder) {
  if (target.type != FileMetadata::Type::Regular) return false;
  if (target.links > 1) return true;
  const uid_t self = ::geteuid();
  if (self == 0 || target.owner == self) return false;
  auto shared = files.metadata(folder);
  return shared && (shared->mode & S_ISVTX) != 0 && shared->owner != self;
}

// Calls `use` with fresh temporary names beside `target` until one is free: the name
// `use` took, or the failure of its last try (a taken name is tried again, up to
// kTempNameAttempts times; any other failure ends the tries).
template <typename Use>
std::expected<std::filesystem::path, std::error_code> on_a_fresh_temp_name(const std::filesystem::path& target,
                                                                           std::string_view prefix, Use use) {
  std::error_code last;
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    TV_ASSIGN_OR_RETURN(std::filesystem::path temp, PendingFile::temp_path_for(target, prefix));
    auto used = use(temp);
    if (used) return temp;
    last = used.error();
    if (last != std::errc::file_exists) break;
  }
  return std::unexpected(last);
}

}  // namespace

std::expected<std::filesystem::path, std::error_code> PendingFile::temp_path_for(const std::filesystem::path& target,
                                                                                 std::string_view prefix) {
  // An absolute path also keeps SQLite from reading the name as a "file:" URI.
  if (!target.is_absolute() || !target.has_parent_path() || !is_plain_file_name(target.filename())) {
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  }
  return target.parent_path() / own_temporary_name(prefix, target.filename().native());
}

std::expected<PendingFile, std::error_code> PendingFile::create_beside(const std::filesystem::path& target,
                                                                       std::string_view prefix, PendingContent content,
                                                                       FileOperations& files) {
  TV_RETURN_IF_ERROR(temp_path_for(target, prefix));
  const std::filesystem::path folder = target.parent_path();
  remove_abandoned_temporaries(folder);
  const bool plain = content == PendingContent::Plain;
  auto make = [&](Kind kind, std::filesystem::path temp, OpenFile file) {
    return PendingFile(kind, target, std::move(temp), std::move(file), content, files, prefix);
  };
  auto in_place = [&]() -> std::expected<PendingFile, std::error_code> {
    TV_ASSIGN_OR_RETURN(OpenFile file, files.open_for_rewrite(target));
    return make(Kind::InPlace, {}, std::move(file));
  };

  std::optional<FileMetadata> existing;
  if (plain) {
    auto there = files.link_metadata(target);
    if (!there && !is_not_found(there.error())) return std::unexpected(there.error());
    if (there) existing = *there;
    if (existing && must_write_in_place(*existing, files, folder)) return in_place();
    if (auto unnamed = files.create_unnamed_file(folder)) return make(Kind::Unnamed, {}, std::move(*unnamed));
  }
  OpenFile made;
  auto create = [&](const std::filesystem::path& name) -> std::expected<void, std::error_code> {
    TV_ASSIGN_OR_RETURN(made, files.create_new_file(name));
    return {};
  };
  auto temp = on_a_fresh_temp_name(target, prefix, create);
  if (temp) {
    hold_own_temporary(made);
    return make(Kind::Named, std::move(*temp), std::move(made));
  }
  if (plain && existing && existing->type == FileMetadata::Type::Regular && is_refused_in_folder(temp.error())) {
    if (auto rewrite = in_place()) return rewrite;
  }
  return std::unexpected(temp.error());
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : kind_(other.kind_),
      target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      file_(std::move(other.file_)),
      content_(other.content_),
      files_(other.files_),
      prefix_(std::move(other.prefix_)),
      settled_(other.settled_),
      emptied_(other.emptied_) {
  other.settled_ = true;
}

PendingFile::~PendingFile() { discard(); }

std::expected<void, std::error_code> PendingFile::write(std::string_view bytes) {
  if (kind_ == Kind::InPlace && !emptied_) {
    TV_RETURN_IF_ERROR(files_->empty_file(file_));
    emptied_ = true;
  }
  return files_->write_file(file_, bytes);
}

std::expected<void, std::error_code> PendingFile::name_unnamed() {
  TV_ASSIGN_OR_RETURN(temp_, on_a_fresh_temp_name(target_, prefix_, [&](const std::filesystem::path& name) {
                        return files_->name_unnamed_file(file_, name);
                      }));
  return {};
}

std::expected<void, std::error_code> PendingFile::place(ExistingTarget existing) {
  if (kind_ == Kind::InPlace) {
    settled_ = true;
    if (existing == ExistingTarget::Keep) return std::unexpected(std::make_error_code(std::errc::file_exists));
    auto flushed = files_->flush_open_file(file_);
    file_.close();
    return flushed;
  }
  auto give_up = [&](std::error_code error) -> std::expected<void, std::error_code> {
    discard();
    return std::unexpected(error);
  };
  if (existing == ExistingTarget::Replace) {
    auto old = files_->link_metadata(target_);
    if (!old && !is_not_found(old.error())) return give_up(old.error());
    if (old && old->type == FileMetadata::Type::Regular) {
      if (auto taken = files_->take_mode_and_owner(file_, *old); !taken) return give_up(taken.error());
    }
  }
  if (kind_ == Kind::Unnamed) {
    if (auto flushed = files_->flush_open_file(file_); !flushed) return give_up(flushed.error());
    // Named only now that it is whole: a crash before this left nothing behind.
    hold_own_temporary(file_);
    if (auto named = name_unnamed(); !named) return give_up(named.error());
    file_.close();
  } else {
    // SQLite wrote through its own descriptors; the flush goes by the name.
    file_.close();
    if (auto flushed = files_->flush_file(temp_); !flushed) return give_up(flushed.error());
  }
  auto placed = existing == ExistingTarget::Replace ? files_->rename_replacing(temp_, target_)
                                                    : files_->rename_keeping(temp_, target_);
  if (!placed) return give_up(placed.error());
  settled_ = true;
  return files_->flush_folder(target_.parent_path());
}

void PendingFile::discard() {
  if (settled_) return;
  settled_ = true;
  file_.close();
  if (kind_ == Kind::InPlace || temp_.empty()) return;
  (void)files_->remove_file(temp_);
  if (content_ != PendingContent::SqliteDatabase) return;
  for (std::string_view suffix : kSqliteSideFileSuffixes) {
    std::filesystem::path side = temp_;
    side += std::string(suffix);
    (void)files_->remove_file(side);
  }
}

}  // namespace tv
