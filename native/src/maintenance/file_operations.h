// The file-system steps of the backup, restore and CSV export code, behind one small
// interface: a test hands in its own implementation to make any single step fail (or to
// look at the disk just before a step, or to stand in for a file system that lacks
// something), and proves that no failure at any step loses the live data.
// The code that writes SQLite files lets SQLite do its own file work; only the steps
// around it (folders, copies, renames, removals, metadata and flushes) pass through here.
//
// Every step names its file as a name inside a folder held open by a descriptor (the
// *at calls), so that a folder moved, or a link swapped, after the folder was checked
// never redirects the step; a plain path serves where no folder is held.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/open_file.h"

namespace tv {

// A file named by `name` inside the folder held open by `folder`: relative to that
// descriptor, whatever has become of the folder's path. A plain path (folder AT_FDCWD)
// is taken as the system takes it.
struct FileAt {
  int folder = AT_FDCWD;
  std::filesystem::path name;

  FileAt(int folder_fd, std::filesystem::path name_in_folder) : folder(folder_fd), name(std::move(name_in_folder)) {}
  FileAt(std::filesystem::path path) : name(std::move(path)) {}  // NOLINT: a path is a FileAt
  FileAt(const char* path) : name(path) {}                       // NOLINT
  FileAt(const std::string& path) : name(path) {}                // NOLINT
};

// What a path names, as far as the backup code cares.
struct FileMetadata {
  enum class Type { Regular, Directory, Link, Other };
  Type type = Type::Other;
  std::uintmax_t size = 0;  // bytes of a regular file; 0 for anything else
  std::uintmax_t links = 0;  // how many names the file has
  mode_t mode = 0;           // the permission bits, with set-id and sticky bits (07777)
  uid_t owner = 0;
  gid_t group = 0;
};

// The kernel's protections of a folder with the sticky bit that others may write into
// (/tmp and the like), for a plain open: `symlinks` (fs.protected_symlinks) when a link
// there is followed only where it belongs to the one who follows it or to the folder's
// owner; `regular` (fs.protected_regular: 0 off, 1 in world-writable folders, 2 in
// group-writable ones too) for an open that may create, which is refused on another
// user's existing file unless it belongs to the folder's owner.
struct StickyProtections {
  bool symlinks = true;
  int regular = 1;
};

// The failure of a step that needs a regular file and found a pipe, a socket or a device.
inline std::error_code not_a_regular_file() { return std::make_error_code(std::errc::no_such_device_or_address); }

// Copies what is left of the file open at `from` into the one open at `to`, each from
// where it stands, looping over short reads and writes and EINTR.
std::expected<void, std::error_code> copy_bytes(int from, int to);

// The system's folder for temporary files: $TMPDIR where it is an absolute path, else
// /tmp. Where create_private_file makes its files.
std::filesystem::path private_temporary_folder();

// Whether a link owned by `link_owner` in the folder `folder` (its stat) is followed by
// the kernel for a process of file-system user `follower` under `protections`.
bool kernel_follows_link(const struct stat& folder, uid_t link_owner, uid_t follower, StickyProtections protections);

// Whether the kernel lets a process of file-system user `opener` open an existing file
// (a regular one when `regular`, owned by `file_owner`) in the folder `folder` (its
// stat) with O_CREAT under `protections`.
bool kernel_allows_create_open(const struct stat& folder, bool regular, uid_t file_owner, uid_t opener,
                               StickyProtections protections);

// Every file-system step of the backup and export code. Each returns the operating
// system's error on failure and never throws.
class FileOperations {
 public:
  virtual ~FileOperations() = default;

  // Creates `folder` with every missing parent (each one made in the one above it, held
  // open: a folder held is never made anew at its path), each folder made the account's
  // alone (see private_files.h: only folders of the data folder are made this way); a
  // folder that exists already is success.
  virtual std::expected<void, std::error_code> create_folders(const FileAt& folder) = 0;

  // Copies the bytes of `from` into a new file `to`; fails when anything is at `to`. The
  // source is opened without blocking and must be a regular file on that descriptor
  // (else not_a_regular_file()), so a pipe or device put at its name never holds the
  // thread. The copy is made 0600 and this process's own, and stays so whatever `from`'s
  // mode and owner: it is a private copy in the data folder (a restore's candidate, which
  // becomes the live file), never handed to anybody `from` was open to.
  virtual std::expected<void, std::error_code> copy_file(const FileAt& from,
                                                         const FileAt& to) = 0;

  // Creates an empty file at `path` in one step that fails with `file_exists` when
  // anything is there already, a link included (O_CREAT | O_EXCL | O_NOFOLLOW): a file
  // made this way is the caller's alone, mode 0600 so that no other user can open it
  // while it is written. It comes back open for reading and writing (SQLite fills a
  // database through a copy of that descriptor).
  virtual std::expected<OpenFile, std::error_code> create_new_file(const FileAt& path) = 0;

  // Writes all of `bytes` at the end of what was written to `file` so far.
  virtual std::expected<void, std::error_code> write_file(OpenFile& file, std::string_view bytes) = 0;

  // Renames `from` to `to` in one atomic step, replacing a file at `to`: at every moment
  // `to` names either the old file or the new one.
  virtual std::expected<void, std::error_code> rename_replacing(const FileAt& from,
                                                                const FileAt& to) = 0;

  // Renames `from` to `to`, but only when nothing is at `to`; the failure is then
  // `file_exists` and both paths stay as they were. Atomic by RENAME_NOREPLACE, else by a
  // hard link (which fails just as atomically when `to` exists) and the removal of
  // `from`; where the file system has neither, `to` is looked for first and `from`
  // renamed only when nothing is there.
  std::expected<void, std::error_code> rename_keeping(const FileAt& from,
                                                      const FileAt& to);

  // Renames `from` to `to` in one step that fails with `file_exists` when anything is at
  // `to`; where the file system cannot refuse that way, a failure with `invalid_argument`,
  // `function_not_supported` or `operation_not_supported`.
  virtual std::expected<void, std::error_code> rename_no_replace(const FileAt& from,
                                                                 const FileAt& to) = 0;

  // Gives the file at `from` the further name `to` (a hard link); fails with
  // `file_exists` when anything is at `to`.
  virtual std::expected<void, std::error_code> hard_link(const FileAt& from,
                                                         const FileAt& to) = 0;

  // Removes the file (or the link itself) at `path`; nothing at `path` is a failure.
  virtual std::expected<void, std::error_code> remove_file(const FileAt& path) = 0;

  // The metadata of what `path` names, links followed.
  virtual std::expected<FileMetadata, std::error_code> metadata(const FileAt& path) = 0;

  // The metadata of `path` itself: a link is reported as a link, not followed.
  virtual std::expected<FileMetadata, std::error_code> link_metadata(const FileAt& path) = 0;

  // Writes the file's data to the disk before it returns.
  virtual std::expected<void, std::error_code> flush_file(const FileAt& path) = 0;

  // Writes the folder's entries to the disk, so that a rename in it survives a crash. A
  // folder this process may write and search but not read (a drop box) cannot be opened
  // for it: `permission_denied`.
  virtual std::expected<void, std::error_code> flush_folder(const FileAt& folder) = 0;

  // Creates a file without a name in `folder` (O_TMPFILE), open for reading and writing,
  // mode 0600: a crash leaves nothing of it. Fails where the file system has no such files
  // (`operation_not_supported`, or `is_a_directory` from a kernel without them), or with
  // the error of the folder.
  virtual std::expected<OpenFile, std::error_code> create_unnamed_file(const FileAt& folder) = 0;

  // Gives a file made by create_unnamed_file the name `path`, in its own folder; fails
  // with `file_exists` when anything is at `path`.
  virtual std::expected<void, std::error_code> name_unnamed_file(OpenFile& file, const FileAt& path) = 0;

  // Opens the regular file at `path` for writing as it is: nothing is created, emptied or
  // followed (a link there fails), and anything but a regular file is refused with
  // not_a_regular_file() once opened without blocking. A file under a lease (as a file
  // server holds one) is waited for as a plain write waits for the lease to break, but
  // never longer than the kernel's lease-break time and a second: the caller's thread may
  // block that long (the writers run on a task's worker). A stop asked for
  // (base/stop_request.h) ends the wait within 200 ms with `operation_canceled`, nothing
  // opened; a file that opens at once is opened whatever was asked. (Opened without
  // O_CREAT, it escapes the kernel's check of sticky folders: see
  // kernel_allows_create_open.)
  virtual std::expected<OpenFile, std::error_code> open_for_rewrite(const FileAt& path) = 0;

  // Opens the file at `path` for reading, never through a link and without blocking,
  // and checks on that descriptor that it is a regular file (else not_a_regular_file()).
  virtual std::expected<OpenFile, std::error_code> open_to_read(const FileAt& path) = 0;

  // How this machine protects links and files in sticky shared folders (the kernel's
  // fs.protected_symlinks and fs.protected_regular); the strictest protections where
  // the machine does not show them (no /proc), so that no other user's file there is
  // ever written that a plain write could be refused.
  virtual StickyProtections sticky_protections() = 0;

  // Empties an open file; what is written next starts at its beginning.
  virtual std::expected<void, std::error_code> empty_file(OpenFile& file) = 0;

  // Writes an open file's data to the disk before it returns.
  virtual std::expected<void, std::error_code> flush_open_file(OpenFile& file) = 0;

  // Creates a file without a name, open for reading and writing, mode 0600, in the
  // system's folder for temporary files (O_TMPFILE there): no other user can place a
  // name on it or open it, and a crash leaves nothing of it. For content that is to be
  // copied into a target whose own folder takes no new file.
  virtual std::expected<OpenFile, std::error_code> create_private_file() = 0;

  // Sets aside the disk space for `size` bytes of the open file `file` without
  // changing its content or its length (fallocate with FALLOC_FL_KEEP_SIZE), so that
  // writing that many bytes over it cannot run out of space: a full disk fails here,
  // before a byte of the file changed. A file system that cannot set space aside is no
  // failure (the writing may then still run out of space).
  virtual std::expected<void, std::error_code> reserve_space(OpenFile& file, std::uintmax_t size) = 0;

  // Writes the whole content of the open file `source` (from its beginning, whatever
  // its offset) over the open file `target` from its beginning, then cuts `target` to
  // that length. It writes `target` through its own offset, set to 0 first: a failure
  // leaves `target` part old, part new, unless that offset still stands at 0, when no
  // byte of it has changed.
  virtual std::expected<void, std::error_code> overwrite_with(OpenFile& target, const OpenFile& source) = 0;

  // Gives an open file the owner and group of `model` where this process may set them
  // (a failure there is ignored, as a plain write keeps its own), then `model`'s
  // permission bits. A failure to set the bits is the error; callers that may do without
  // the bits (a file system without modes) ignore it.
  virtual std::expected<void, std::error_code> take_mode_and_owner(OpenFile& file, const FileMetadata& model) = 0;
  // Opens the file at `path` for reading, never through a link, to hold on to that very
  // file whatever later happens to its name.
  virtual std::expected<OpenFile, std::error_code> open_to_hold(const FileAt& path) = 0;

  // Renames `from` to `to` as rename_replacing does, but only while `from` (itself, not
  // followed) still names the file that `held` holds open: the same device and inode,
  // compared right before the rename. Another file at `from` fails with
  // `operation_canceled` and nothing is renamed.
  virtual std::expected<void, std::error_code> rename_held_replacing(const OpenFile& held,
                                                                     const FileAt& from,
                                                                     const FileAt& to) = 0;
};

// The real file system. One process-wide object without state.
FileOperations& system_file_operations();

// True when `error` says that nothing is at the path.
bool is_not_found(const std::error_code& error);

}  // namespace tv
