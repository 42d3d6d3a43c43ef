// Files written under a temporary name of their own and renamed into place (see
// pending_file.h).
#include "maintenance/pending_file.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "base/clock.h"
#include "base/file_name.h"
#include "store/try.h"

namespace tv {
namespace {

// How many fresh temporary names a call tries before it gives up: only leftovers of
// another process that had the same id in the same second can be in the way.
constexpr int kTempNameAttempts = 16;

// Numbers the temporary names of this process, so that no two calls share one.
std::atomic<std::uint64_t> next_temp_number{0};

// At most this many bytes of the target's name go into the temporary name, so that the
// prefix and the numbers never make it longer than a file name may be.
constexpr std::size_t kTempNameTargetBytes = 64;

bool is_plain_file_name(const std::filesystem::path& name) {
  return !name.empty() && name != "." && name != "..";
}

// The first kTempNameTargetBytes bytes of `name`, cut back to the start of a UTF-8
// character.
std::string_view name_head(std::string_view name) {
  if (name.size() <= kTempNameTargetBytes) return name;
  std::size_t end = kTempNameTargetBytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

}  // namespace

std::expected<std::filesystem::path, std::error_code> PendingFile::temp_path_for(const std::filesystem::path& target,
                                                                                 std::string_view prefix) {
  // An absolute path also keeps SQLite from reading the name as a "file:" URI.
  if (!target.is_absolute() || !target.has_parent_path() || !is_plain_file_name(target.filename())) {
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  }
  std::string name(prefix);
  name += get_unix_seconds_text();
  name += '_';
  name += std::to_string(::getpid());
  name += '_';
  name += std::to_string(next_temp_number.fetch_add(1));
  name += '_';
  name += name_head(target.filename().native());
  return target.parent_path() / name;
}

std::expected<PendingFile, std::error_code> PendingFile::create_beside(const std::filesystem::path& target,
                                                                       std::string_view prefix, PendingContent content,
                                                                       FileOperations& files) {
  std::error_code last;
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    TV_ASSIGN_OR_RETURN(std::filesystem::path temp, temp_path_for(target, prefix));
    auto made = files.create_new_file(temp);
    if (made) return PendingFile(target, std::move(temp), std::move(*made), content, files);
    last = made.error();
    if (last != std::errc::file_exists) break;
  }
  return std::unexpected(last);
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      file_(std::move(other.file_)),
      content_(other.content_),
      files_(other.files_),
      settled_(other.settled_) {
  other.settled_ = true;
}

PendingFile::~PendingFile() { discard(); }

std::expected<void, std::error_code> PendingFile::write(std::string_view bytes) {
  return files_->write_file(file_, bytes);
}

std::expected<void, std::error_code> PendingFile::place(ExistingTarget existing) {
  file_.close();
  if (auto flushed = files_->flush_file(temp_); !flushed) {
    discard();
    return flushed;
  }
  auto placed = existing == ExistingTarget::Replace ? files_->rename_replacing(temp_, target_)
                                                    : files_->rename_keeping(temp_, target_);
  if (!placed) {
    discard();
    return placed;
  }
  settled_ = true;
  return files_->flush_folder(target_.parent_path());
}

void PendingFile::discard() {
  if (settled_) return;
  settled_ = true;
  file_.close();
  (void)files_->remove_file(temp_);
  if (content_ != PendingContent::SqliteDatabase) return;
  for (std::string_view suffix : kSqliteSideFileSuffixes) {
    std::filesystem::path side = temp_;
    side += std::string(suffix);
    (void)files_->remove_file(side);
  }
}

}  // namespace tv
