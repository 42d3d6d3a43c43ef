// The schema rules a backup must meet before its tables may become the live ones. A
// restored file brings its whole schema with it, so a crafted file could bring a trigger
// that swallows audit entries, a view in place of a table, a table without the columns
// the program writes, or a table of the program's name with a CHECK, a DEFAULT, a
// collation or a REFERENCES clause of its own that would refuse, bloat or slow every
// later write. What is allowed is the program's own schema (reference_schema.h): its
// tables and indexes and the internal table SQLite keeps beside them (sqlite_sequence;
// no statistics, since the program never runs ANALYZE), plus the backup's metadata table.
#pragma once

#include <expected>

#include "maintenance/backup_errors.h"
#include "store/sqlite.h"

namespace tv {

// Refuses with not-a-backup (Invalid) a file whose schema holds any object other than
// the application's own tables and indexes (an index also with the program's own
// shape, see SchemaObject), `backup_metadata` with its automatic index, and
// sqlite_sequence: no trigger, no view, no virtual table, no sqlite_stat table, no other
// table or index; and any object whose stored text does not begin as SQLite writes it
// ("CREATE TABLE ", "CREATE INDEX ", "CREATE UNIQUE INDEX "), which SQLite's VACUUM
// would leave out of every later backup. A failure to read the schema is Database.
std::expected<void, BackupError> require_known_schema_objects(Connection& file);

// How far a file's tables must already be the program's own.
enum class DefinitionRule {
  // Before the migrations: every table of the program's that the file has (and
  // sqlite_sequence) holds only the program's columns, each with the program's
  // definition, and only its table constraints and foreign keys, with no table options;
  // columns (and their constraints) and tables a migration would add may still be
  // missing.
  BeforeMigration,
  // After them: the known objects of require_known_schema_objects, and every table and
  // index of the current schema present, each table with exactly the program's columns
  // and constraints (in any order of its columns) and no table options.
  Current,
};

// Refuses with not-a-backup (Invalid) a file whose table definitions break `rule`,
// compared both in their normalised form (table_definition.h), which alone sees CHECK
// constraints, and as SQLite reads them (table_shape.h): a text that SQLite reads
// otherwise than the program's own is refused even where its tokens pass. SQLite is
// asked about each table only by the program's name of it. A failure to read is
// Database.
std::expected<void, BackupError> require_program_definitions(Connection& file, DefinitionRule rule);

}  // namespace tv
