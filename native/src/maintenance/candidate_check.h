// The checks a restore's private candidate passes, once migrated, before it may replace
// the live file: the file is read as the application will read it from then on, so that
// a crafted backup that SQLite's read-only inspection accepts cannot become a store the
// application fails on for good (a value of another storage class where the program
// reads text or an integer, a counter that cannot advance, a row that breaks the file's
// own CHECK or foreign keys; the file's header is judged from its bytes, see
// schema_pages.h). Every refusal is not-a-backup (Invalid); a failure to read is Database.
#pragma once

#include <expected>

#include "maintenance/backup_errors.h"
#include "store/sqlite.h"

namespace tv {

// sqlite_sequence holds text names and integer counts; no id (an INTEGER PRIMARY KEY)
// and no count in sqlite_sequence above 2^53-1-2^31, so that the page, which holds ids
// as JavaScript numbers, names every id exactly, and every table keeps room for two
// thousand million more rows; and no row of a table numbered by AUTOINCREMENT has an id
// below 1, which the program never hands out and whose rows its forms cannot choose.
// Meant for a file of the current schema.
std::expected<void, BackupError> require_ids_with_room(Connection& file);

// Every value of the program's columns has the storage class the program reads there (an
// integer in an INTEGER column, text in a TEXT column) or is NULL; the ids with room
// (require_ids_with_room); both code counters can be drawn from (store/code_counters.h), the user
// counter past every user code of its own form, since the register tries no other code
// on a taken one. Meant for a migrated file.
std::expected<void, BackupError> require_readable_values(Connection& file);

// A stored password hash, where there is one, is one the hasher can check passwords
// against (password_hash_verifiable): any other would refuse every password after the
// next lock, for good. A file without one (no password set) passes. Meant for a migrated
// file, whose values are already known to be text.
std::expected<void, BackupError> require_usable_password_hash(Connection& file);

// SQLite's full integrity check, on a read-write connection (only there does it check
// the CHECK constraints), answers "ok", and no foreign key of the file dangles.
std::expected<void, BackupError> require_sound_contents(Connection& file);

// The settings of a read-write connection to a candidate: rollback journal (a file
// closed in that mode has no journal left to lose when it is renamed) and foreign keys.
std::expected<void, BackupError> prepare_candidate_connection(Connection& file);

// Makes a candidate that passed the reading before its migration (backup_inspection.h,
// read_backup_copy) the store the application will read, inside the transaction the
// caller holds open on `file`: the migrations and the seed, the metadata table dropped,
// then every check of the migrated file in turn: its definitions exactly the program's
// (backup_schema_check.h), readable values and counters, a usable password hash, and
// SQLite's full integrity and foreign-key checks. The inspection runs it and rolls back;
// the restore runs it and commits with its audit entry.
std::expected<void, BackupError> migrate_and_check_candidate(Connection& file);

}  // namespace tv
