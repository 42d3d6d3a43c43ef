// A file written where the user chose, without ever exposing a half-written one: the
// bytes go into a temporary file of this write's own, which is flushed to the disk whole
// and only then put in place. Backups (filled by SQLite) and CSV exports (filled by us)
// are both written this way. Every step goes through the folder held open (see
// HeldFolder): the file lands in the folder that was checked, whatever its path or a
// link on the way leads to meanwhile.
//
// A file that is replaced keeps what a plain write of it keeps: its permission bits, and
// its owner and group where this process may set them (a new file gets the mode new
// files get); a mode that cannot be set leaves the temporary's own, as on a file system
// without modes. Where replacing would split or take what is not ours (a file with more
// than one name, or one whose owner or group the new file could not be given, as another
// user's file), or where the folder takes no new file but the file can be written (plain
// content only), the target is written in place, as a plain write (and GLib's
// g_file_replace) would, but only once the whole new content stands named beside it, or
// in the system's folder for temporary files, under a name that says what it is
// (kWholeCopyPrefix). In a sticky shared folder a file is written in place only where
// the kernel would let a plain write's open have it (fs.protected_regular). Only regular
// files are replaced: a pipe, a socket or a device at the target is refused and stays.
//
// The steps of a write, in the order the code takes them, and what holds from each on:
//
//  1. Made (create_beside). The temporary is this write's own, 0600, and reached only
//     through its descriptor, SQLite's copy included (never by a name, which another
//     user may swap in a folder they can write): a file without a name (O_TMPFILE) in
//     the target's folder, which a kill leaves nothing of; else one named there in one
//     exclusive step (own_temporaries.h), which the next write into that folder removes
//     should a kill leave it; else, for plain content where the folder takes no new
//     file, one without a name in the system's private temporary place (the private
//     place). The target is as it was.
//  2. Filled (write, or SQLite through sqlite_path).
//  3. Whole (place): the road is chosen on the target as it stands now.
//  By rename (no file at the target, or one this process may replace):
//  4r. The temporary takes its mode and owner, is flushed to the disk, named beside the
//     target (one without a name) and, while that name still names it, renamed onto the
//     target; the folder is flushed, and whole copies that earlier writes of this
//     target left beside it are removed. At every moment the target is the earlier file
//     or the new one whole; from the rename on the new file is in place and stays.
//  In place (the other targets above):
//  4. Judged. The temporary is flushed to the disk; the target is opened as a plain
//     write opens it, and the caller's check judges that descriptor (may_copy_into): a
//     refusal is target_refused().
//  5. Protected. The whole content stands under a name of kWholeCopyPrefix beside the
//     target (the temporary itself; or, for one that cannot be named there or lies in
//     the private place, a copy of it filled and flushed under a temporary's name
//     first), or, for a temporary of the private place where the folder takes no new
//     name, in the private place; and that folder is flushed. Where no whole copy can be
//     named, the write fails here. A kill from here to step 8 leaves the whole copy.
//  6. Reserved. The disk space for the content is set aside in the target: a full disk
//     fails here.
//  7. Copied. The content is written over the target and flushed. Only from this step on
//     can the target hold part of each, and the whole copy of step 5 stands throughout; a
//     failure of the copy that changed no byte of the target is a failure before it.
//  8. Done. The target holds the new content: its whole copy goes, and so do the whole
//     copies that earlier writes of this target left beside it.
//
// A failure before the target's content changes gives the write up: nothing of it stays,
// beside the target or in the private place, and the target is byte for byte as it was.
// A failure in step 7 leaves the whole copy where it stands, for the user to take (it is
// no temporary: see kWholeCopyPrefix). A name this write gives up is removed only while
// it still names the file made for it; where another file stands at it (put there by
// whoever may write the folder) or its removal fails, the file made here is emptied
// through the write's descriptor instead, so that no copy of the content stays under any
// name.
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

// The failure of PendingFile::place when the caller's check refused the target to be
// written in place: an error of its own, told apart from every failure of the system.
std::error_code target_refused();

class PendingFile {
 public:
  // Step 1: removes the abandoned temporaries of ours in `folder`, then creates the
  // temporary for the file `name` there (a named one is called by own_temporary_name
  // with `prefix`; a name in the way is somebody else's and stays, a fresh one is tried):
  // in this order an unnamed temporary in the folder, a named one, and, for plain content
  // where the folder refuses both (no write access, a read-only file system) while the
  // target is a plain file that can be opened for writing, an unnamed one in the private
  // place. Plain content never replaces a regular file that could not be opened for
  // writing, as a plain write could not open it (a database, written by rename, does).
  // Fails with `invalid_argument` for a name that is no plain file name,
  // not_a_regular_file() for a pipe, socket or device at the target, else with the
  // system's error.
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

  // Step 2: appends bytes to the temporary.
  std::expected<void, std::error_code> write(std::string_view bytes);

  // Steps 3 to 8: puts the whole temporary onto the target, by rename or in place (see
  // above; in place, Keep is `file_exists`). A failure up to the rename, or before the
  // target's content changes in place, gives the write up (a pipe, socket or device put
  // at the target meanwhile is not_a_regular_file() and stays). In place, the target
  // opened as a plain write opens it is first judged by `may_copy_into` (when given) on
  // its descriptor: false fails with target_refused(), the target untouched. After the
  // rename, a folder whose sync is refused (a drop box this process may not read) is no
  // failure: the file's own data is on the disk. Once placed, whole copies that earlier
  // writes of this target left are removed. A file new at the target gets `new_file`'s
  // mode.
  std::expected<void, std::error_code> place(ExistingTarget existing,
                                             const std::function<bool(const struct stat&)>& may_copy_into = {},
                                             NewFileMode new_file = NewFileMode::AsAPlainWrite);

  // Gives the write up (see above: the temporary's name removed or the file emptied);
  // failures are ignored. Nothing once placed, or once the copy into the target changed it.
  void discard();

 private:
  // Where step 1 made the temporary.
  enum class Made { UnnamedBeside, NamedBeside, Private };

  // The whole content under a name of kWholeCopyPrefix (step 5), in the folder held
  // open at `folder` (the target's, or the private place): the temporary itself, or the
  // copy of it made for the name (then held in `copy`).
  struct WholeCopy {
    int folder = -1;
    std::filesystem::path name;
    OpenFile copy;
  };

  PendingFile(Made made, HeldFolder folder, std::filesystem::path target, std::filesystem::path temp, OpenFile file,
              PendingContent content, FileOperations& files, std::string_view prefix, bool copy_in)
      : made_(made),
        folder_(std::move(folder)),
        target_(std::move(target)),
        temp_(std::move(temp)),
        file_(std::move(file)),
        content_(content),
        files_(&files),
        prefix_(prefix),
        copy_in_(copy_in) {}

  // Step 4r: the whole temporary renamed onto the target.
  std::expected<void, std::error_code> rename_onto_target(ExistingTarget existing, NewFileMode new_file);

  // Gives the write up (discard) and answers `error`.
  std::unexpected<std::error_code> give_up(std::error_code error);

  // Steps 4 to 8: the whole temporary copied into the file at the target, in place.
  std::expected<void, std::error_code> copy_into_target(const std::function<bool(const struct stat&)>& may_copy_into);

  // Step 5: the whole content named as a whole copy, beside the target where the folder
  // takes the name, else (for a temporary of the private place) in the private place,
  // and that folder flushed.
  std::expected<WholeCopy, std::error_code> protect();

  // A copy of the whole temporary beside the target, filled and flushed under a
  // temporary's name (which the next write removes should a kill leave it), and only
  // then given a whole copy's name.
  std::expected<WholeCopy, std::error_code> fill_a_copy_beside();

  // The file a whole copy's name names.
  OpenFile& file_of(WholeCopy& whole) { return whole.copy.descriptor() >= 0 ? whole.copy : file_; }

  // Removes the name `name` in the folder open at `folder` while it still names `file`;
  // where another file stands there or the removal fails, empties `file` instead.
  void give_up_name(int folder, const std::filesystem::path& name, OpenFile& file);

  // The mode and owner the temporary takes before it is renamed onto the target.
  std::expected<FileMetadata, std::error_code> placed_mode(ExistingTarget existing, NewFileMode new_file);

  // Once placed: earlier whole copies of this target are of no more use.
  void forget_whole_copies();

  Made made_ = Made::NamedBeside;
  HeldFolder folder_;
  std::filesystem::path target_;
  std::filesystem::path temp_;  // the temporary's name beside the target; empty while it has none
  OpenFile file_;
  PendingContent content_ = PendingContent::Plain;
  FileOperations* files_ = nullptr;
  std::string prefix_;
  bool copy_in_ = false;         // known at the start to go into the target in place
  HeldFolder private_place_;     // held in step 5 where the whole copy is named there
  bool settled_ = false;         // placed, given up, copying into the target, or moved from
};

}  // namespace tv
