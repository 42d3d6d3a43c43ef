// A file written where the user chose, without ever exposing a half-written one: the
// bytes go into a temporary file of this call's own, which is flushed to the disk whole
// and only then put in place. A failure before that point gives the temporary up and
// leaves a file already at the target byte for byte as it was. Backups (filled by
// SQLite) and CSV exports (filled by us) are both written this way.
//
// The temporary is made where no other user can place a name first: where the file
// system has them, a file without a name (O_TMPFILE) in the target's folder, named only
// once it is whole, so a crash leaves nothing of it; else a named one made by this call
// in one exclusive step (see own_temporaries.h), which the next write into that folder
// removes should a crash leave it. Either is 0600 while it is written, so no other user
// can read a copy that is not placed yet, and is reached only through the descriptor it
// was made with, SQLite's copy included (never by its name, which another user may
// swap in a folder they can write). A file that is replaced keeps what a plain write of
// it keeps: its permission bits, and its owner and group where this process may set
// them, given to the new file only once it is whole, right before it is renamed onto the
// target (a new file gets the mode new files get); a mode that cannot be set leaves the
// temporary's own, as on a file system without modes.
//
// Where replacing would split or take what is not ours (a file with more than one name,
// or one whose owner or group the new file could not be given, as another user's file),
// or where the folder takes no new file but the file can be written (plain content only,
// the temporary then made in the system's private temporary place), the target is
// written in place as a plain write (and GLib's g_file_replace) would, but only once the
// whole new content is on the disk: it is first named beside the target under a name
// that says what it is (kWholeCopyPrefix), then copied over the target, which is flushed;
// only then is that name removed. A copy cut short thus leaves the target partly
// overwritten only while the whole new content stands beside it (where the folder takes
// no new name, it stands under such a name in the system's folder for temporary files,
// where it was made, and stays there for the user should the copy be cut short). In a
// sticky shared folder a file is written in place only where the kernel would let a
// plain write's open have it (fs.protected_regular). Only regular files are replaced: a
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

// The mode a file gets that is new at the target (a replaced file's own is kept).
enum class NewFileMode {
  AsAPlainWrite,  // what a plain write makes under the process's umask: a file the person
                  // places in a folder of their own
  Private,        // 0600 whatever the umask: a file of the data folder (a safety copy),
                  // the account's alone
};

// What is written. A database is filled by SQLite through sqlite_path() and is never an
// empty file; it is never written where its folder takes no new file. Plain bytes come
// through write().
enum class PendingContent { Plain, SqliteDatabase };

class PendingFile {
 public:
  // Removes the abandoned temporaries of ours in `folder`, then creates the temporary
  // for the file `name` there (a named one is called by own_temporary_name with
  // `prefix`; a name in the way is somebody else's and stays, a fresh one is tried): in
  // this order an unnamed temporary in the folder, a named one, and, for plain content
  // where the folder refuses both (no write access, a read-only file system) while the
  // target is a plain file that can be opened for writing, an unnamed one in the
  // system's private temporary place. Plain content never replaces a regular file that
  // could not be opened for writing, as a plain write could not open it (a database,
  // written by rename, does). Fails with `invalid_argument` for a name that is no plain
  // file name, not_a_regular_file() for a pipe, socket or device at the target, else
  // with the system's error.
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

  // The name of the named temporary in its folder; empty for an unnamed one.
  const std::filesystem::path& temp_name() const { return temp_; }

  // The path SQLite fills the database through: the temporary's own descriptor
  // ("/proc/self/fd/N", opened as a copy of it, see store/descriptor_path_vfs.h), never
  // a name in the folder; its journals, were SQLite to look for any, lie in no folder.
  std::filesystem::path sqlite_path() const;

  // Whether the new content is known already to be copied into the target in place
  // (see above), not renamed onto it.
  bool in_place() const { return copy_in_; }

  // The temporary the bytes go into.
  const OpenFile& file() const { return file_; }

  // Appends bytes to the temporary.
  std::expected<void, std::error_code> write(std::string_view bytes);

  // Puts the whole temporary onto the target. By rename: gives it the mode and owner of
  // the file it replaces (or a new file's mode), flushes it to the disk through its
  // descriptor, renames it onto the target and flushes the target's folder; a failure up
  // to and including the rename gives the temporary up (a pipe, socket or device put at
  // the target meanwhile is not_a_regular_file() and stays); after it the new file is in
  // place and stays, and a folder whose sync is refused (a drop box this process may not
  // read) is no failure: the file's own data is on the disk. In place (see above; Keep
  // is then `file_exists`): the target opened as a plain write opens it is first judged
  // by `may_copy_into` (when given) on its descriptor: false fails with
  // `permission_denied`, the target untouched. A failure before the first byte of the
  // target is written gives the whole copy beside it up too; one after leaves it there.
  // Once placed, whole copies that earlier writes of this target left are removed.
  // A file new at the target gets `new_file`'s mode.
  std::expected<void, std::error_code> place(ExistingTarget existing,
                                             const std::function<bool(const struct stat&)>& may_copy_into = {},
                                             NewFileMode new_file = NewFileMode::AsAPlainWrite);

  // Closes and removes the temporary, while its name still names the file made for it
  // (one that another user swapped in is left, and the file made here emptied, so no
  // copy of the content stays under a name that is not ours); failures are ignored.
  // Nothing once placed.
  void discard();

 private:
  enum class Kind { Named, Unnamed, Private };

  PendingFile(Kind kind, HeldFolder folder, std::filesystem::path target, std::filesystem::path temp, OpenFile file,
              PendingContent content, FileOperations& files, std::string_view prefix, bool copy_in)
      : kind_(kind),
        folder_(std::move(folder)),
        target_(std::move(target)),
        temp_(std::move(temp)),
        file_(std::move(file)),
        content_(content),
        files_(&files),
        prefix_(prefix),
        copy_in_(copy_in) {}

  // Gives the whole unnamed temporary a name beside the target: one of own_temporary_name
  // with `prefix`.
  std::expected<void, std::error_code> name_unnamed(std::string_view prefix);

  // Copies the whole temporary into the file at the target, written in place, where
  // `may_copy_into` (when given) allows that file, the whole content standing beside it
  // meanwhile (see above).
  std::expected<void, std::error_code> copy_into_target(const std::function<bool(const struct stat&)>& may_copy_into);

  // Names the whole content beside the target under a name of kWholeCopyPrefix: the
  // temporary itself, or a copy of it made and flushed there (held in `copy`) for one in
  // the private place or an unnamed one that cannot be named (no /proc, no privilege).
  // False where the folder takes no new name.
  std::expected<bool, std::error_code> name_whole_copy(OpenFile& copy);

  // Names the whole content made in the private place (a folder that takes no new name
  // beside the target) there, under a name of kWholeCopyPrefix, and flushes that folder,
  // so that a copy into the target cut short still leaves the whole new file for the
  // user; where it cannot be named, nothing.
  void name_private_copy();

  // Removes the whole copy named in the private place while it is still `file_`.
  void remove_private_copy();

  // Removes the file named `name` in the folder while it is still the file `held`;
  // false when the name no longer names it.
  bool remove_if_still(const std::filesystem::path& name, const OpenFile& held);

  // The mode and owner the temporary takes before it is placed.
  std::expected<FileMetadata, std::error_code> placed_mode(ExistingTarget existing, NewFileMode new_file);

  // Once placed: earlier whole copies of this target are of no more use.
  void forget_whole_copies();

  Kind kind_ = Kind::Named;
  HeldFolder folder_;
  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::filesystem::path private_copy_;  // the whole copy's path in the private place, or empty
  OpenFile file_;
  PendingContent content_ = PendingContent::Plain;
  FileOperations* files_ = nullptr;
  std::string prefix_;
  bool copy_in_ = false;  // known at the start to go into the target in place
  bool settled_ = false;  // placed, discarded or moved from
};

}  // namespace tv
