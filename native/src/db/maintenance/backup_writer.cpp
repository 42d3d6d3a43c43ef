// The backup writer (see backup_writer.h).
#include "db/maintenance/backup_writer.h"

#include <utility>

#include "db/maintenance/backup_connection.h"
#include "db/maintenance/backup_errors.h"
#include "db/maintenance/backup_format.h"
#include "db/maintenance/leftover_files.h"
#include "db/store/database.h"
#include "lib/developer_log.h"

namespace tv {
namespace {

// A path ending in a slash has an empty file name, and "." and ".." name folders, so none of the
// three can be the name of a backup file.
bool is_plain_file_name(const std::filesystem::path& name) {
  return !name.empty() && name != "." && name != "..";
}

// Changes A to Z only, whatever the locale; the bytes of multi-byte characters pass through
// untouched.
std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The first backup inserts the settings row and later ones overwrite its value and time, so the
// table keeps one row for this key. The conflict clause needs a unique constraint on key. A
// failure to prepare and a failure to run both reach the caller as DatabaseError.
std::expected<void, DatabaseError> record_last_backup_at(Connection& live, std::string_view created_at) {
  auto upsert = prepare_bound(live,
                              "INSERT INTO app_settings (key, value, updated_at)\n"
                              "VALUES (?1, ?2, strftime('%Y-%m-%d %H:%M:%f', 'now'))\n"
                              "ON CONFLICT(key) DO UPDATE SET\n"
                              "value = excluded.value,\n"
                              "updated_at = excluded.updated_at",
                              "last_backup_at", created_at);
  if (!upsert) return std::unexpected(upsert.error());
  return upsert->run();
}

}  // namespace

// Without a plain file name the path comes back unchanged, which leaves the refusal to
// make_backup_temp_path. Otherwise only the last extension is replaced: "a.b.txt" keeps "a.b" and
// loses ".txt", and a name without an extension gains one.
std::filesystem::path force_backup_extension(const std::filesystem::path& path) {
  if (!is_plain_file_name(path.filename())) return path;
  const std::string extension = path.extension().string();  // "" or "." followed by the rest
  // The size test comes first because substr(1) throws on an empty string. The comparison ignores
  // case, so a correct extension in capitals stays as the user typed it.
  if (extension.size() == 4 && ascii_lower(extension.substr(1)) == kBackupExtension) return path;
  std::filesystem::path changed = path;
  changed.replace_extension(kBackupExtension);
  return changed;
}

// The temporary file sits in the target's own folder, so the later rename stays within one file
// system. Its name joins the prefix, the seconds and the target's file name, so two attempts at
// one target in the same second get the same path.
std::expected<std::filesystem::path, BackupError> make_backup_temp_path(const std::filesystem::path& target) {
  // An absolute path also keeps SQLite from reading the name as a "file:" URI.
  if (!target.is_absolute() || !target.has_parent_path() || !is_plain_file_name(target.filename())) {
    return std::unexpected(backup_invalid(kBackupTargetMessage));
  }
  const std::string name = std::string(kBackupTempPrefix) + get_unix_seconds_text() + "_" + backup_file_name(target);
  return target.parent_path() / name;
}

// Copies the live database first and then writes the metadata into the copy alone, so the live
// file never carries it. On failure a partial file may remain at temp_path; removing it is the
// caller's task.
std::expected<void, BackupError> vacuum_into_backup(Connection& live, const std::filesystem::path& temp_path,
                                                    std::string_view app_version, std::string_view created_at,
                                                    std::int64_t schema_version) {
  // The path's own bytes, so the copy lands exactly where the rename will look for it.
  auto vacuum = prepare_bound(live, "VACUUM main INTO ?1", temp_path.native());
  if (!vacuum) return std::unexpected(backup_database_error(vacuum.error()));
  if (auto done = vacuum->run(); !done) return std::unexpected(backup_database_error(done.error()));
  // This connection is local to the function, so it is gone before the caller flushes and renames
  // the file.
  auto copy = open_guarded_file(temp_path, backup_read_write_flags());
  if (!copy) return std::unexpected(backup_database_error(copy.error()));
  if (auto done = write_backup_metadata(*copy, app_version, created_at, schema_version); !done) {
    return std::unexpected(backup_database_error(done.error()));
  }
  return {};
}

// Builds the backup under a temporary name and moves it to the target only once it is complete and
// flushed. A failed copy or flush therefore leaves an existing backup at the target as it was.
std::expected<WrittenBackup, BackupError> write_backup_file(const std::filesystem::path& folder,
                                                            const std::filesystem::path& requested_target,
                                                            std::string_view app_version, bool record_last_backup,
                                                            ExistingTarget existing, FileOperations& files) {
  if (auto made = files.create_folders(folder); !made) return std::unexpected(backup_io_error(made.error()));
  auto live = open_live_file(folder);
  if (!live) return std::unexpected(backup_database_error(live.error()));
  // Read once, so the metadata in the copy, the last_backup_at setting and the returned result all
  // carry the same text.
  auto created_at = get_local_time_text(*live);
  if (!created_at) return std::unexpected(backup_database_error(created_at.error()));
  auto schema_version = read_schema_version(*live);
  if (!schema_version) return std::unexpected(backup_database_error(schema_version.error()));

  const std::filesystem::path target = force_backup_extension(requested_target);
  auto temp = make_backup_temp_path(target);
  if (!temp) return std::unexpected(temp.error());
  if (auto made = files.create_folders(target.parent_path()); !made) {
    return std::unexpected(backup_io_error(made.error()));
  }
  // VACUUM INTO refuses an output file that exists and is not empty: a leftover of an
  // earlier attempt in the same second goes first.
  if (files.link_metadata(*temp)) {
    if (auto removed = files.remove_file(*temp); !removed) return std::unexpected(backup_io_error(removed.error()));
  }
  if (auto copied = vacuum_into_backup(*live, *temp, app_version, *created_at, *schema_version); !copied) {
    (void)files.remove_file(*temp);
    return std::unexpected(copied.error());
  }
  // The contents must reach the disk before the rename; otherwise a crash could leave the final
  // name on an incomplete file.
  if (auto flushed = files.flush_file(*temp); !flushed) {
    (void)files.remove_file(*temp);
    return std::unexpected(backup_io_error(flushed.error()));
  }
  // Replace overwrites a file already at the target; the other mode goes through rename_keeping.
  auto placed = existing == ExistingTarget::Replace ? files.rename_replacing(*temp, target)
                                                    : files.rename_keeping(*temp, target);
  if (!placed) return std::unexpected(backup_io_error(placed.error()));
  // The rename is a change to the folder, so the folder is flushed too, to make the new name
  // survive a crash.
  if (auto flushed = files.flush_folder(target.parent_path()); !flushed) {
    return std::unexpected(backup_io_error(flushed.error()));
  }
  // Recorded only after the file is in place, so the setting never names a backup that failed
  // earlier. An error here is still returned, although the finished backup already exists at the
  // target.
  if (record_last_backup) {
    if (auto recorded = record_last_backup_at(*live, *created_at); !recorded) {
      return std::unexpected(backup_database_error(recorded.error()));
    }
  }
  return WrittenBackup{backup_file_name(target), std::move(*created_at)};
}

}  // namespace tv
