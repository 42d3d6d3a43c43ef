// A file written where the user chose, without ever exposing a half-written one: the
// bytes go into a temporary file of this call's own beside the target, which is flushed
// to the disk and only then put in place in one atomic step. A failure at any step gives
// the temporary up and leaves a file already at the target as it was. Backups (filled by
// SQLite) and CSV exports (filled by us) are both written this way.
//
// The temporary is, where the file system has them, a file without a name (O_TMPFILE),
// named only once it is whole, so a crash leaves nothing of it; else a named one (see
// own_temporaries.h), which the next write into that folder removes should a crash
// leave it. Either is 0600 while it is written, so no other user can read a copy that is
// not placed yet. A file that is replaced keeps what a plain write of it keeps: its
// permission bits, and its owner and group where this process may set them, given to the
// new file only once it is whole, right before it is placed (a new file gets the mode
// new files get); a mode that cannot be set leaves the temporary's own, as on a file
// system without modes. Where replacing would split or take what is not ours (a file with
// more than one name, or one whose owner or group the new file could not be given, as
// another user's file), or where no temporary can be made in the folder but the file can
// be written, a plain file is written in place instead, as a plain write (and GLib's
// g_file_replace) would; a database whose target has an owner it could not be given is
// copied into that file once whole; in a sticky shared folder either only where the
// kernel would let a plain write's open have it (fs.protected_regular). Only regular files are replaced: a
// pipe, a socket or a device at the target is refused and stays as it is.
//
// Every step goes through the folder held open (see HeldFolder): the file lands in the
// folder that was checked, whatever its path or a link on the way leads to meanwhile.
#pragma once

#include <sys/stat.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "maintenance/file_operations.h"
#include "maintenance/held_folder.h"

namespace tv {

// What placing the file does with a file that is already at the target.
enum class ExistingTarget {
  Replace,  // the new file takes its place (a user's chosen file); a link there is
            // replaced itself: the caller follows links it means to write through
  Keep,     // the placing fails with `file_exists` and the file stays
};

// What is written. A database is filled by SQLite, which needs the temporary's name and
// may leave a journal beside it once it is given up; it is always written under a named
// temporary and renamed. Plain bytes come through write(), so they may go into an
// unnamed temporary or, where the file must be written in place, into the file itself.
enum class PendingContent { Plain, SqliteDatabase };

class PendingFile {
 public:
  // Removes the abandoned temporaries of ours in `folder`, then creates the temporary
  // beside the file `name` there (its name: own_temporary_name with `prefix`; a name in
  // the way is somebody else's and stays, a fresh one is tried). For plain content, in
  // this order: the target itself opened for writing in place where it has more than
  // one name or an owner it would lose; an unnamed temporary; a named
  // one; and where that is refused (no write access, a read-only file system) while the
  // target is a plain file that can be opened for writing, the target in place. Plain
  // content never replaces a regular file that could not be opened for writing, as a
  // plain write could not open it (a database, written by rename, does). Fails with
  // `invalid_argument` for a name that is no plain file name, not_a_regular_file() for a
  // pipe, socket or device at the target, else with the system's error.
  static std::expected<PendingFile, std::error_code> create_beside(const HeldFolder& folder,
                                                                   const std::filesystem::path& name,
                                                                   std::string_view prefix, PendingContent content,
                                                                   FileOperations& files);

  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  // Gives the temporary up unless it was placed.
  ~PendingFile();

  // The name of the named temporary in its folder (a database is always written under
  // one); empty for an unnamed temporary and for a file written in place.
  const std::filesystem::path& temp_name() const { return temp_; }

  // A path to the named temporary for SQLite (see HeldFolder::path_of).
  std::expected<std::filesystem::path, std::error_code> temp_path() const { return folder_.path_of(temp_); }

  // Whether the bytes go straight into the target (no temporary, nothing to rename).
  bool in_place() const { return kind_ == Kind::InPlace; }

  // The file the bytes go into (the temporary, or the target written in place).
  const OpenFile& file() const { return file_; }

  // Appends bytes to the temporary (in place: the first write empties the file first).
  std::expected<void, std::error_code> write(std::string_view bytes);

  // Gives the temporary the mode and owner of the file it replaces (or a new file's mode),
  // flushes it to the disk through the descriptor it was made with, puts it onto the
  // target and flushes the target's folder. A failure up to and including that step
  // gives the temporary up (a pipe, socket or device put at the target meanwhile is
  // not_a_regular_file() and stays); after it the new file is in place and stays, and a
  // folder whose sync is refused (a drop box this process may not read) is no failure:
  // the file's own data is on the disk. In place: flushes the file; Keep is then
  // `file_exists`. A database copied into the target in place is first judged by
  // `may_copy_into` on the file opened there: false fails with `permission_denied`, the
  // target untouched.
  std::expected<void, std::error_code> place(ExistingTarget existing,
                                             const std::function<bool(const struct stat&)>& may_copy_into = {});

  // Closes and removes the temporary and, for a database, the journal and WAL files
  // SQLite may have left beside it; failures are ignored. Nothing once placed, and
  // nothing for a file written in place (it stays as far as it was written, as a plain
  // write leaves it).
  void discard();

 private:
  enum class Kind { Named, Unnamed, InPlace };

  PendingFile(Kind kind, HeldFolder folder, std::filesystem::path target, std::filesystem::path temp, OpenFile file,
              PendingContent content, FileOperations& files, std::string_view prefix)
      : kind_(kind),
        folder_(std::move(folder)),
        target_(std::move(target)),
        temp_(std::move(temp)),
        file_(std::move(file)),
        content_(content),
        files_(&files),
        prefix_(prefix) {}

  // Gives the whole unnamed temporary a name of ours beside the target.
  std::expected<void, std::error_code> name_unnamed();

  // Copies the whole named temporary into the file at the target, written in place,
  // where `may_copy_into` (when given) allows that file.
  std::expected<void, std::error_code> copy_into_target(const std::function<bool(const struct stat&)>& may_copy_into);

  // Whether the named temporary's name still names the file made for it (`file_`), and,
  // for a database, that the file is not empty.
  std::expected<void, std::error_code> names_held_file() const;

  // The mode and owner the temporary takes before it is placed.
  std::expected<FileMetadata, std::error_code> placed_mode(ExistingTarget existing);

  Kind kind_ = Kind::Named;
  HeldFolder folder_;
  std::filesystem::path target_;
  std::filesystem::path temp_;
  OpenFile file_;
  PendingContent content_ = PendingContent::Plain;
  FileOperations* files_ = nullptr;
  std::string prefix_;
  bool settled_ = false;  // placed, discarded or moved from
  bool emptied_ = false;  // in place: the old content is gone
};

}  // namespace tv
