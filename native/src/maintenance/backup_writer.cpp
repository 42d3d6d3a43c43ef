// The backup writer (see backup_writer.h).
#include "maintenance/backup_writer.h"


#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "base/text.h"
#include "maintenance/backup_connection.h"
#include "maintenance/backup_errors.h"
#include "maintenance/backup_format.h"
#include "maintenance/backup_inspection.h"
#include "maintenance/candidate_check.h"
#include "maintenance/own_temporaries.h"
#include "maintenance/pending_file.h"
#include "store/database.h"
#include "store/sqlite_queries.h"
#include "store/try.h"

namespace tv {

namespace {

bool is_plain_file_name(const std::filesystem::path& name) {
  return !name.empty() && name != "." && name != "..";
}

// Stores `created_at` as `last_backup_at` in `app_settings` on `db` (an upsert that
// also sets its `updated_at`).
std::expected<void, DatabaseError> record_last_backup_at(Connection& db, std::string_view created_at) {
  return run_bound(db,
                   "INSERT INTO app_settings (key, value, updated_at)\n"
                   "VALUES (?1, ?2, strftime('%Y-%m-%d %H:%M:%f', 'now'))\n"
                   "ON CONFLICT(key) DO UPDATE SET\n"
                   "value = excluded.value,\n"
                   "updated_at = excluded.updated_at",
                   "last_backup_at", created_at);
}

// The condition on a row of sqlite_master that names one of SQLite's statistics tables.
constexpr std::string_view kStatisticsTable = "type = 'table' AND name LIKE 'sqlite\\_stat%' ESCAPE '\\'";

// Drops from the new copy every statistics table it was given. The program never runs
// ANALYZE, and a restore refuses a file that holds one (SQLite would read it on every
// open); a live file that has one all the same (an outside tool, a restore by an earlier
// build) must still give backups that can be restored.
std::expected<void, DatabaseError> drop_statistics_tables(Connection& copy) {
  TV_ASSIGN_OR_RETURN(auto listed,
                      copy.prepare("SELECT name FROM sqlite_master WHERE " + std::string(kStatisticsTable)));
  TV_ASSIGN_OR_RETURN(const std::vector<std::string> names,
                      collect_rows(listed, [](const Statement& row) { return row.column_text(0); }));
  for (const std::string& name : names) TV_RETURN_IF_ERROR(copy.exec("DROP TABLE " + quoted_identifier(name)));
  return {};
}

// The type and name of every object of `db`'s main schema but the statistics tables, in
// one order: one read of sqlite_master.
std::expected<std::vector<std::pair<std::string, std::string>>, DatabaseError> schema_names(Connection& db) {
  TV_ASSIGN_OR_RETURN(auto listed, db.prepare("SELECT type, name FROM sqlite_master WHERE NOT (" +
                                              std::string(kStatisticsTable) + ") ORDER BY type, name"));
  return collect_rows(listed, [](const Statement& row) -> std::expected<std::pair<std::string, std::string>, DatabaseError> {
    auto type = row.column_text(0);
    auto name = row.column_text(1);
    if (!type || !name) return std::unexpected(DatabaseError::sqlite("unreadable schema row"));
    return std::pair{std::move(*type), std::move(*name)};
  });
}

// The copy holds every table, index, view and trigger of the live file, the statistics
// tables that drop_statistics_tables removed aside. VACUUM leaves out without a word
// every table and index whose stored text does not begin with "CRE" (a live file
// restored by an earlier build may hold one written in lower case), and a copy without
// one of them must never be told as made.
std::expected<void, DatabaseError> require_whole_copy(Connection& live, Connection& copy) {
  TV_ASSIGN_OR_RETURN(const auto source, schema_names(live));
  TV_ASSIGN_OR_RETURN(const auto copied, schema_names(copy));
  if (copied != source) return std::unexpected(DatabaseError::sqlite("the copy lacks objects of the live file"));
  return {};
}

// Makes `copy` the live file page for page (SQLite's online backup), every object of it
// included whatever its stored text, where VACUUM would leave one out.
std::expected<void, DatabaseError> copy_every_page(Connection& live, Connection& copy) {
  sqlite3_backup* backup = sqlite3_backup_init(copy.handle(), "main", live.handle(), "main");
  if (backup == nullptr) {
    return std::unexpected(DatabaseError::sqlite(std::string("page copy: ") + sqlite3_errmsg(copy.handle())));
  }
  const int stepped = sqlite3_backup_step(backup, -1);
  // The finish answers the step's failure and leaves it on the copy's connection, as any
  // failed call there.
  if (sqlite3_backup_finish(backup) != SQLITE_OK || stepped != SQLITE_DONE) {
    DatabaseError error = copy.last_error();
    error.outside_the_content = true;  // the live file was read whole by VACUUM just before
    return std::unexpected(std::move(error));
  }
  return {};
}

}  // namespace

std::filesystem::path force_backup_extension(const std::filesystem::path& path) {
  if (!is_plain_file_name(path.filename())) return path;
  const std::string extension = path.extension().string();  // "" or "." followed by the rest
  if (extension.size() == 4 && ascii_lower(extension.substr(1)) == kBackupExtension) return path;
  std::filesystem::path changed = path;
  changed.replace_extension(kBackupExtension);
  return changed;
}

std::expected<void, BackupError> vacuum_into_backup(Connection& live, const std::filesystem::path& temp_path,
                                                    std::string_view app_version, std::string_view created_at,
                                                    std::int64_t schema_version, BackupCopy copy_kind) {
  // The path's own bytes, so the copy lands exactly where the rename will look for it.
  TV_RETURN_IF_ERROR(run_bound(live, "VACUUM main INTO ?1", temp_path.native()));
  // Without the create flag: should the copy have vanished, this fails instead of making
  // an empty database that would then be renamed onto the target.
  TV_ASSIGN_OR_RETURN(auto copy, open_guarded_file(temp_path, backup_read_write_flags() & ~SQLITE_OPEN_CREATE));
  // No journal: the copy is nobody's until it is placed, and a failure gives it up
  // whole, so nothing is opened or made beside it.
  TV_RETURN_IF_ERROR(copy.exec("PRAGMA journal_mode = OFF"));
  TV_RETURN_IF_ERROR(drop_statistics_tables(copy));
  if (auto whole = require_whole_copy(live, copy); !whole) {
    if (copy_kind != BackupCopy::Safety) return std::unexpected(whole.error());
    TV_RETURN_IF_ERROR(copy_every_page(live, copy));
    TV_RETURN_IF_ERROR(drop_statistics_tables(copy));
    TV_RETURN_IF_ERROR(require_whole_copy(live, copy));
  }
  // A kept backup whose restore would be refused for an id without room is never told
  // as made. One seek per table.
  if (copy_kind == BackupCopy::Kept) {
    if (auto room = require_ids_with_room(copy); !room) {
      if (room.error().kind != BackupError::Kind::Invalid) return std::unexpected(room.error());
      return std::unexpected(DatabaseError::sqlite("the live file holds an id without room"));
    }
  }
  TV_RETURN_IF_ERROR(write_backup_metadata(copy, app_version, created_at, schema_version));
  if (auto held = require_backup_tables(copy); !held) {
    if (held.error().kind != BackupError::Kind::Invalid) return std::unexpected(held.error());
    return std::unexpected(DatabaseError::sqlite("the copy lacks the tables of a backup"));
  }
  return {};
}

std::expected<WrittenBackup, BackupError> write_backup_into(const HeldFolder& folder, const HeldFolder& target,
                                                            const std::filesystem::path& name,
                                                            std::string_view app_version, ExistingTarget existing,
                                                            NewFileMode new_file, BackupCopy copy_kind,
                                                            FileOperations& files) {
  // A folder that no longer stands at its name is not opened there: SQLite would make a
  // new empty live file in whatever took its place.
  TV_ASSIGN_OR_RETURN(const std::filesystem::path live_folder, backup_io(folder.path()));
  TV_ASSIGN_OR_RETURN(auto live, open_live_file(live_folder));
  TV_ASSIGN_OR_RETURN(std::string created_at, get_local_time_text(live));
  TV_ASSIGN_OR_RETURN(const std::int64_t schema_version, read_schema_version(live));
  // The copy's own temporary file: empty, so VACUUM INTO may write into it, and given up
  // on every failure below. SQLite reaches it through its descriptor alone, never by a
  // name in the folder, where another user could have put a pipe or swapped the file.
  auto pending = PendingFile::create_beside(target, name, kBackupTempPrefix, PendingContent::SqliteDatabase, files);
  if (!pending && pending.error() == std::errc::invalid_argument) {
    return std::unexpected(backup_invalid(kBackupTargetMessage));
  }
  if (!pending) return std::unexpected(backup_io_error(pending.error()));
  TV_RETURN_IF_ERROR(
      vacuum_into_backup(live, pending->sqlite_path(), app_version, created_at, schema_version, copy_kind));
  // A copy into the target in place (a file whose owner it could not be given) must not
  // go into one of the data folder's own files under another name: the live file itself.
  auto placed = pending->place(
      existing, [&](const struct stat& opened) { return !is_data_folder_file(folder, opened); }, new_file);
  if (!placed && placed.error() == target_refused()) return std::unexpected(backup_invalid(kBackupTargetMessage));
  TV_RETURN_IF_ERROR(backup_io(std::move(placed)));
  return WrittenBackup{backup_file_name(name), std::move(created_at)};
}

std::expected<WrittenBackup, BackupError> write_backup_file(const DataFolderSource& data,
                                                            const std::filesystem::path& requested_target,
                                                            std::string_view app_version, bool record_last_backup,
                                                            ExistingTarget existing, FileOperations& files) {
  TV_ASSIGN_OR_RETURN(const HeldFolder folder, backup_io(hold_data_folder(data)));
  const std::filesystem::path target = force_backup_extension(requested_target);
  // A file that is replaced is written through the links at its name, in the folder of
  // the file they lead to; a name that must stay free is taken as it is.
  auto chosen = resolve_chosen_target(
      data, target, ChosenTargetRules{.follow_link_at_name = existing == ExistingTarget::Replace,
                                      .make_missing_folders = true},
      files);
  if (!chosen && (chosen.error().refused || chosen.error().error == std::errc::invalid_argument)) {
    return std::unexpected(backup_invalid(kBackupTargetMessage));
  }
  if (!chosen) return std::unexpected(backup_io_error(chosen.error().error));
  TV_ASSIGN_OR_RETURN(WrittenBackup written,
                      write_backup_into(folder, chosen->folder, chosen->name, app_version, existing,
                                        NewFileMode::AsAPlainWrite, BackupCopy::Kept, files));
  written.file_name = backup_file_name(target);
  if (record_last_backup) {
    // Once the file is in place, and only while the data folder still stands where it
    // was found: a time stored into a folder moved away meanwhile would come back with
    // the folder, beside the failure answered for the backup.
    TV_ASSIGN_OR_RETURN(const DataFolderPaths paths, resolve_data_folder(data));
    TV_ASSIGN_OR_RETURN(auto live, open_live_file(paths.files));
    TV_RETURN_IF_ERROR(record_last_backup_at(live, written.created_at));
  }
  return written;
}

std::expected<WrittenBackup, BackupError> write_backup_file(const std::filesystem::path& folder,
                                                            const std::filesystem::path& target,
                                                            std::string_view app_version, bool record_last_backup,
                                                            ExistingTarget existing, FileOperations& files) {
  const DataFolderSource data([folder]() -> std::expected<std::filesystem::path, std::string> { return folder; });
  return write_backup_file(data, target, app_version, record_last_backup, existing, files);
}

}  // namespace tv
