// The schema rules a backup must meet before its tables may become the live ones. A
// restored file brings its whole schema with it, so a crafted file could bring a trigger
// that swallows audit entries, a view in place of a table, or a table without the
// columns the program writes. What is allowed is derived from the program's own
// migrations, run on an empty database in memory: the tables and indexes they create and
// the internal tables SQLite keeps beside them, plus the backup's metadata table.
#pragma once

#include <expected>

#include "maintenance/backup_errors.h"
#include "store/sqlite.h"

namespace tv {

// Refuses with not-a-backup (Invalid) a file whose schema holds any object other than
// the application's own tables and indexes (an index also with the program's own
// definition, compared by what SQLite reads from it: its table, uniqueness, origin,
// partiality and its columns in order with their direction and collation, never by the
// spelling of its text), `backup_metadata`, and SQLite's internal tables and automatic indexes of
// those tables: no trigger, no view, no virtual table, no other table or index. A
// failure to read the schema is Database.
std::expected<void, BackupError> require_known_schema_objects(Connection& file);

// Refuses with not-a-backup (Invalid) a file that lacks any table or column of the
// current schema, or holds one of those columns as a generated column. Meant for a file
// that has been migrated; a failure to read is Database.
std::expected<void, BackupError> require_current_columns(Connection& file);

}  // namespace tv
