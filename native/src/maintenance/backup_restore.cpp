// The restore (see backup_restore.h). The order of the steps is what keeps the data
// safe: everything that can fail is done on the private candidate first; the live file
// changes only by the one rename at the end, after the safety copy is on the disk.
#include "maintenance/backup_restore.h"

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/data_folder_source.h"
#include "base/file_name.h"
#include "maintenance/backup_connection.h"
#include "maintenance/backup_errors.h"
#include "maintenance/backup_format.h"
#include "maintenance/backup_inspection.h"
#include "maintenance/backup_schema_check.h"
#include "maintenance/backup_writer.h"
#include "maintenance/candidate_check.h"
#include "maintenance/held_folder.h"
#include "maintenance/leftover_files.h"
#include "maintenance/schema_pages.h"
#include "maintenance/security_settings.h"
#include "store/audit_log.h"
#include "store/audited_write.h"
#include "store/database.h"
#include "store/live_file_gate.h"
#include "store/schema.h"
#include "store/try.h"

namespace tv {
namespace {

// How long the exchange waits for other commands to close their connections.
constexpr std::chrono::milliseconds kExchangeWait{5000};

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
  std::filesystem::path changed = path;
  changed += suffix;
  return changed;
}

// Removes the journal files that belong to the database file `name` in `folder`, where
// there are any.
std::expected<void, BackupError> remove_side_files(const HeldFolder& folder, const std::filesystem::path& name,
                                                   FileOperations& files) {
  for (std::string_view suffix : kSqliteSideFileSuffixes) {
    const FileAt side = folder.at(with_suffix(name, suffix));
    if (!files.link_metadata(side)) continue;
    if (auto removed = files.remove_file(side); !removed && !is_not_found(removed.error())) {
      return std::unexpected(backup_io_error(removed.error()));
    }
  }
  return {};
}

// Removes a candidate that will not be used, with its journal files; failures are
// ignored (the file then stays behind, never in anybody's way: its name is private).
void discard_candidate(const HeldFolder& folder, const std::filesystem::path& candidate, FileOperations& files) {
  (void)files.remove_file(folder.at(candidate));
  (void)remove_side_files(folder, candidate, files);
}

// How the restored data knows the operator: whether it has a staff row of that id and
// name (so the audit entry may name the id), and whether that member is active.
struct OperatorInRestoredData {
  bool same_person = false;
  bool active = false;
};

std::expected<OperatorInRestoredData, DatabaseError> find_operator(Connection& db, const CurrentOperator& actor) {
  TV_ASSIGN_OR_RETURN(auto statement, prepare_bound(db, "SELECT display_name, is_archived FROM staff_members WHERE id = ?1",
                                                    actor.staff_id));
  TV_ASSIGN_OR_RETURN(const bool has_row, statement.step());
  if (!has_row) return OperatorInRestoredData{};
  auto name = statement.column_optional_text(0);
  auto archived = statement.column_optional_int64(1);
  if (!name || !archived) return OperatorInRestoredData{};  // a member of another shape is nobody we know
  OperatorInRestoredData found;
  found.same_person = *name && **name == actor.staff_name_snapshot;
  found.active = found.same_person && *archived && **archived == 0;
  return found;
}

struct PreparedCandidate {
  std::string restored_at;
  bool operator_kept = false;
};

// A restore never leaves the office without the password it had: restored data that holds
// no password hash (made by hand, or of an earlier schema without the settings table)
// takes the office's current one, hash, algorithm and time, read from the live store
// before the restore began. Otherwise anybody at the PC could set a password of their own
// after the next lock. Restored data with a hash of its own keeps it.
std::expected<void, DatabaseError> keep_office_password(Connection& candidate, const StoredPassword& office) {
  if (office.empty()) return {};
  TV_ASSIGN_OR_RETURN(const auto restored, read_security_setting(candidate, kPasswordHashKey));
  if (restored) return {};
  return write_stored_password(candidate, office);
}

// Makes the candidate the complete new live file: in rollback-journal mode, migrated,
// holding exactly the tables and indexes of the current schema with values the program
// can read (candidate_check.h), without `backup_metadata`, and with the restore's audit
// entry. One transaction; the connection is closed on return.
// Where the restored data has no staff row for the operator, the entry keeps the
// operator's name and leaves the staff id empty, which the column allows, instead of
// naming an id that the restored data does not know.
std::expected<PreparedCandidate, BackupError> prepare_candidate(const std::filesystem::path& candidate,
                                                                const std::string& source_name,
                                                                const std::string& safety_name,
                                                                std::string_view app_version,
                                                                const CurrentOperator& actor,
                                                                const StoredPassword& office_password) {
  TV_ASSIGN_OR_RETURN(auto db,
                      open_guarded_file(candidate, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE));
  TV_RETURN_IF_ERROR(prepare_candidate_connection(db));
  return audited_transaction(db, &actor, [&](Connection& c) -> std::expected<Audited<PreparedCandidate>, BackupError> {
    // The same migration and checks the inspection ran on its own copy.
    TV_RETURN_IF_ERROR(migrate_and_check_candidate(c));
    TV_RETURN_IF_ERROR(keep_office_password(c, office_password));
    TV_ASSIGN_OR_RETURN(std::string restored_at, get_local_time_text(c));
    TV_ASSIGN_OR_RETURN(const OperatorInRestoredData found, find_operator(c, actor));

    AuditLogEntry entry;
    entry.event_type = "backup.restore";
    entry.entity_type = "restore";
    entry.action = "restore";
    entry.summary = "バックアップから復元しました。ファイル名: " + source_name;
    entry.after_data = snapshot_text(
        nlohmann::json{{"ファイル名", source_name}, {"復元前退避", safety_name}, {"復元日時", restored_at}});
    entry.app_version = std::string(app_version);
    return Audited<PreparedCandidate>{PreparedCandidate{std::move(restored_at), found.active}, std::move(entry),
                                      found.same_person ? ActorNaming::IdAndName : ActorNaming::NameOnly};
  });
}

// Everything up to the candidate's last check; on failure the candidate is discarded.
// `held` is the candidate's own descriptor, through which its header is read before and
// after SQLite writes to it.
std::expected<PreparedCandidate, BackupError> build_candidate(const std::filesystem::path& source,
                                                              const HeldFolder& folder,
                                                              const std::filesystem::path& candidate,
                                                              const OpenFile& held,
                                                              const std::string& safety_name,
                                                              std::string_view app_version,
                                                              const CurrentOperator& actor,
                                                              const StoredPassword& office_password,
                                                              FileOperations& files) {
  // Read as the inspection read its copy: this copy may differ from what was inspected.
  TV_RETURN_IF_ERROR(read_backup_copy(held.descriptor()));
  TV_ASSIGN_OR_RETURN(const std::filesystem::path prepared_at, backup_io(folder.path_of(candidate)));
  TV_ASSIGN_OR_RETURN(PreparedCandidate prepared,
                      prepare_candidate(prepared_at, backup_file_name(source), safety_name, app_version, actor,
                                        office_password));
  TV_RETURN_IF_ERROR(require_program_header(held.descriptor()));
  // Closed in rollback-journal mode, the candidate has no journal left; one that stayed
  // would not follow the file to its new name, and the data in it would be lost.
  for (std::string_view suffix : kSqliteSideFileSuffixes) {
    if (files.link_metadata(folder.at(with_suffix(candidate, suffix)))) {
      return std::unexpected(backup_io_error(std::make_error_code(std::errc::file_exists)));
    }
  }
  TV_RETURN_IF_ERROR(backup_io(files.flush_file(folder.at(candidate))));
  return prepared;
}

}  // namespace

std::expected<std::string, BackupError> choose_safety_copy_name(const HeldFolder& safety_folder,
                                                                std::string_view seconds, FileOperations& files) {
  const std::string stem = "トルバネル_before_restore_" + std::string(seconds);
  for (int number = 1;; ++number) {
    std::string name = number == 1 ? stem + ".tvb" : stem + "_" + std::to_string(number) + ".tvb";
    auto found = files.link_metadata(safety_folder.at(name));
    if (!found && is_not_found(found.error())) return name;
    if (!found) return std::unexpected(backup_io_error(found.error()));
  }
}

std::expected<RestoreOutcome, BackupError> restore_from_backup(const DataFolderSource& data,
                                                               const std::filesystem::path& source,
                                                               std::string_view app_version,
                                                               const CurrentOperator& actor, FileOperations& files) {
  // Every file of the restore is made and reached through the data folder's descriptor
  // (in a locked folder, a second one of the descriptor that holds the lock), so that a
  // folder moved away meanwhile takes the restore's files with it and nothing is ever
  // made at its old path; SQLite is given paths through it (see HeldFolder::path_of).
  TV_ASSIGN_OR_RETURN(const DataFolderPaths paths, resolve_data_folder(data));
  const std::filesystem::path& folder = paths.files;
  TV_ASSIGN_OR_RETURN(const HeldFolder held_folder, backup_io(hold_data_folder(data)));
  // The cheap look at the chosen file first; everything else is judged on the copy.
  TV_RETURN_IF_ERROR(open_backup_file(source, files));
  // Commands run one at a time, so the password read here is the one the office still
  // has when the candidate takes its place.
  TV_ASSIGN_OR_RETURN(const StoredPassword office_password,
                      with_database(data, [](Connection& db) { return read_stored_password(db); }));

  const std::string seconds = get_unix_seconds_text();
  TV_RETURN_IF_ERROR(backup_io(files.create_folders(held_folder.at(kSafetyFolderName))));
  TV_ASSIGN_OR_RETURN(const HeldFolder safety_folder, backup_io(hold_safety_folder(held_folder)));
  TV_ASSIGN_OR_RETURN(const std::string safety_name, choose_safety_copy_name(safety_folder, seconds, files));
  const std::filesystem::path candidate =
      std::string(kRestoreCandidatePrefix) + seconds + std::string(kRestoreCandidateExtension);
  const FileAt live = held_folder.at(kDatabaseFileName);

  // A leftover of a failed restore in the same second goes first, with any journal of
  // it, which SQLite would otherwise apply to the fresh copy.
  if (files.link_metadata(held_folder.at(candidate))) {
    TV_RETURN_IF_ERROR(backup_io(files.remove_file(held_folder.at(candidate))));
  }
  TV_RETURN_IF_ERROR(remove_side_files(held_folder, candidate, files));

  // From the copy on, every failure takes the candidate away with it.
  const auto give_up = [&](BackupError error) {
    discard_candidate(held_folder, candidate, files);
    return std::unexpected(std::move(error));
  };
  if (auto copied = backup_io(files.copy_file(source, held_folder.at(candidate))); !copied) {
    return give_up(copied.error());
  }
  // The copy is held open from here on: only this very file, once checked, may become the
  // live file, never another one put at the candidate's name meanwhile.
  auto held = backup_io(files.open_to_hold(held_folder.at(candidate)));
  if (!held) return give_up(held.error());
  auto prepared =
      build_candidate(source, held_folder, candidate, *held, safety_name, app_version, actor, office_password, files);
  if (!prepared) return give_up(prepared.error());

  // From here until the rename no connection to the live file is open but this thread's
  // own, so nothing is written to the live file that the safety copy would miss, and
  // nobody keeps using the replaced file afterwards.
  auto exchange = begin_live_file_exchange(folder, kExchangeWait);
  if (!exchange) return give_up(exchange.error());
  auto safety = write_backup_into(held_folder, safety_folder, safety_name, app_version, ExistingTarget::Keep,
                                  NewFileMode::Private, BackupCopy::Safety, files);
  if (!safety) return give_up(safety.error());
  // Journal files of the replaced file must not be applied to the new one. The safety
  // copy's connection has already recovered and removed any that mattered.
  if (auto removed = remove_side_files(held_folder, kDatabaseFileName, files); !removed) {
    return give_up(removed.error());
  }
  auto placed = files.rename_held_replacing(*held, held_folder.at(candidate), live);
  // Closed at once: once placed, the descriptor leads to the live file, and closing it
  // later would drop the POSIX locks of any connection opened to that file meanwhile.
  held->close();
  if (!placed) {
    // Another file at the candidate's name is not ours to remove; the live file stays.
    if (placed.error() == std::errc::operation_canceled) return std::unexpected(backup_io_error(placed.error()));
    return give_up(backup_io_error(placed.error()));
  }
  // The restore has happened; a failure to make the rename durable changes nothing of it.
  (void)files.flush_folder(held_folder.itself());
  return RestoreOutcome{BackupRestoreResult{std::move(prepared->restored_at), safety_name}, prepared->operator_kept};
}

}  // namespace tv
