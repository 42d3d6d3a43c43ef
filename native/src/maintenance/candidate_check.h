// The checks a restore's private candidate passes, once migrated, before it may replace
// the live file: the file is read as the application will read it from then on, so that
// a crafted backup that SQLite's read-only inspection accepts cannot become a store the
// application fails on for good (a value of another storage class where the program
// reads text or an integer, a counter that cannot advance, a row that breaks the file's
// own CHECK or foreign keys, a header field SQLite reads only in part). Every refusal is
// not-a-backup (Invalid); a failure to read is Database.
#pragma once

#include <expected>

#include "maintenance/backup_errors.h"
#include "store/sqlite.h"

namespace tv {

// The header as the program's files have it: the schema format (bytes 44-47, a 32-bit
// big-endian number) one of 1 to 4, and the text encoding (bytes 56-59) UTF-8 (1).
// SQLite itself looks at the format's last byte only, so a file with another number
// there reads well until a schema change rewrites it. Read from `descriptor` at its
// start; a failed read is Io, a file shorter than its header not-a-backup.
std::expected<void, BackupError> require_program_header(int descriptor);

// Every value of the program's columns has the storage class the program reads there (an
// integer in an INTEGER column, text in a TEXT column) or is NULL; sqlite_sequence holds
// text names and integer counts; every AUTOINCREMENT table can still take a row (its
// count and its largest id below the largest 64-bit value); and both code counters can
// be drawn from (store/code_counters.h), the user counter past every user code of its
// own form, since the register tries no other code on a taken one. Meant for a migrated
// file.
std::expected<void, BackupError> require_readable_values(Connection& file);

// SQLite's full integrity check, on a read-write connection (only there does it check
// the CHECK constraints), answers "ok", and no foreign key of the file dangles.
std::expected<void, BackupError> require_sound_contents(Connection& file);

}  // namespace tv
