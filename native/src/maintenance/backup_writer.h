// The backup writer: copies the live database into a backup file at a chosen path. The
// copy is made by SQLite into a temporary file of our own in the target's folder (see
// pending_file.h), reached through its descriptor alone and without a journal,
// completed with its metadata, flushed to the disk, and only then renamed onto the
// target name in one atomic step (or, for a file that keeps its owner, copied into it
// whole), so a file under the target name is always a whole backup and an older file
// there stays whole until the new one replaces it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "maintenance/chosen_target.h"
#include "maintenance/file_operations.h"
#include "maintenance/held_folder.h"
#include "maintenance/pending_file.h"
#include "maintenance/backup_errors.h"
#include "store/sqlite.h"

namespace tv {

// What a written backup is called and when it was made.
struct WrittenBackup {
  std::string file_name;   // the target's last component, or "backup.tvb"
  std::string created_at;  // local time YYYY-MM-DD HH:MM:SS, as stored in the file
};

// What a copy of the live file is for, which decides what it does with a live file that
// this program's restore would refuse as a backup: one holding a table or index whose
// stored text does not begin as SQLite writes it ("CREATE TABLE ", ...), which VACUUM
// leaves out of its copy, or an id without room (require_ids_with_room); only a file
// restored by an earlier build can hold either.
enum class BackupCopy {
  Kept,    // a backup the person keeps: one without every object, or with such an id, is
           // never told as made, since its restore would be refused
  Safety,  // a restore's safety copy: made all the same, the live file page for page
           // (SQLite's online backup) where VACUUM would leave an object out, so that
           // nothing it holds is lost and the office can still restore a sound backup
           // over it
};

// Writes a backup of the live database of the held data folder `folder` (its live file
// reached by the folder's files path, checked right before: see HeldFolder::path) as the
// file `name` in the held folder `target` (see HeldFolder: every step goes through it,
// SQLite's copy included); the written backup is called by `name`'s last component
// (backup_file_name). Each call copies into a temporary file that it creates itself,
// under a name no other call can have, and removes only that file: two writes to one
// target never touch each other's copy, and whichever renames last leaves a whole backup.
// Failures: file steps Io, SQLite Database (a copy that does not hold every object of the
// live file, or the tables of a backup, included), a name that is no file name Invalid,
// and so is a target to be written in place that is one of the data folder's files under
// another name (see is_data_folder_file: the live file itself, as a hard link). A failure
// at any step up to the final rename (or, in place, before the target changed) leaves no
// copy of the data beside the target (the temporary removed, or emptied where its removal
// fails) and no journal of it, and a file already at the target as it was. A file new at
// the target is made as `new_file` says: as a plain write makes it in a folder of the
// person's, 0600 for a safety copy in the data folder. A live file that its restore would
// refuse is handled as `copy_kind` says.
std::expected<WrittenBackup, BackupError> write_backup_into(const HeldFolder& folder, const HeldFolder& target,
                                                            const std::filesystem::path& name,
                                                            std::string_view app_version, ExistingTarget existing,
                                                            NewFileMode new_file, BackupCopy copy_kind,
                                                            FileOperations& files);

// Writes a backup of the live database of `data` to the path `target` (with its
// extension made "tvb"), as write_backup_into does, the path resolved as a chosen path is
// (see resolve_chosen_target): a replaced file's links followed, missing folders made,
// and the data folder kept out of; a data folder or a path that cannot be resolved Io,
// a path that is not absolute or names no file, or lands in the data folder, Invalid.
// The written backup is called by `target`'s own last component (extension made "tvb"),
// not by the name its links lead to. With `record_last_backup` the creation time is then
// stored as `last_backup_at`, while the data folder still stands where it was found
// (else Database, the file staying in place and the old time kept).
std::expected<WrittenBackup, BackupError> write_backup_file(const DataFolderSource& data,
                                                            const std::filesystem::path& target,
                                                            std::string_view app_version, bool record_last_backup,
                                                            ExistingTarget existing = ExistingTarget::Replace,
                                                            FileOperations& files = system_file_operations());

// The same for the data folder `folder` as it is named, unpinned.
std::expected<WrittenBackup, BackupError> write_backup_file(const std::filesystem::path& folder,
                                                            const std::filesystem::path& target,
                                                            std::string_view app_version, bool record_last_backup,
                                                            ExistingTarget existing = ExistingTarget::Replace,
                                                            FileOperations& files = system_file_operations());

// One step of the writers above: VACUUM INTO `temp_path` (which must be missing or empty)
// on the live connection, then any statistics table dropped from the new file (a restore
// refuses a file that holds one; the program itself never makes one), the new file's
// objects held against the live file's (type and name; VACUUM leaves out any table or
// index whose text does not begin as SQLite writes it), a kept backup's ids checked for
// room, and the metadata rows written into it through a second connection that opens
// the file without the create flag, so a file that vanished meanwhile is a failure, not
// a new empty database, and without a journal; last, that connection checks that the
// file holds every table a backup must hold. Where the objects differ, a kept backup
// fails and a safety copy is made anew page for page (`copy_kind`). Database on any
// failure.
std::expected<void, BackupError> vacuum_into_backup(Connection& live, const std::filesystem::path& temp_path,
                                                    std::string_view app_version, std::string_view created_at,
                                                    std::int64_t schema_version, BackupCopy copy_kind);

// `path` with the extension "tvb": kept when it is already "tvb" in any letter case,
// otherwise replaced, or appended when there is none. A path without a file name comes
// back unchanged.
std::filesystem::path force_backup_extension(const std::filesystem::path& path);

}  // namespace tv
