// The program's own schema, as a file that holds it looks to SQLite: what the
// migrations make of an empty database, built once per process in memory, so that it
// never drifts from what the program creates. The checks of files that come from outside
// (backup_schema_check.h, candidate_check.h) compare against it.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "maintenance/table_definition.h"
#include "maintenance/table_shape.h"
#include "store/database_error.h"
#include "store/sqlite.h"

namespace tv {

// One row of sqlite_master: type, name, table, and the SQL text (none for the automatic
// indexes of constraints); for an index also its shape as SQLite reads it: uniqueness,
// how it came about, whether it is partial, and every column in order with its number,
// name, direction, collation and whether it is a key column, never the spelling of its
// text.
struct SchemaObject {
  std::string type;
  std::string name;
  std::string table;
  std::optional<std::string> sql;
  std::string index_shape;
};

// The storage class the program reads from a column: a declared INTEGER column is read
// as an integer, a TEXT column as text, each or NULL.
enum class ReadAs { Integer, Text };

struct ReferenceColumn {
  std::string name;
  ReadAs read_as;
};

// A table of the program: its definition in compared form, its stored columns, whether
// it has an id (an INTEGER PRIMARY KEY, which is its rowid) and whether its ids are
// numbered with AUTOINCREMENT (then sqlite_sequence counts them); and its shape as SQLite
// reads it.
struct ReferenceTable {
  std::string name;
  TableDefinition definition;
  std::vector<ReferenceColumn> columns;
  bool integer_id = false;
  bool autoincrement = false;
  TableShape shape;
};

struct ReferenceSchema {
  std::vector<SchemaObject> objects;  // every row of sqlite_master, SQLite's own included
  std::vector<ReferenceTable> tables;  // the program's tables, SQLite's own left out
  std::optional<TableDefinition> sequence_table;  // sqlite_sequence as SQLite makes it
  std::optional<TableShape> sequence_shape;        // and as SQLite reads it
};

// The reference, built on the first call; a failure to build it is kept and answered to
// every caller.
const std::expected<ReferenceSchema, DatabaseError>& reference_schema();

// Every row of sqlite_master of `db`'s main schema, with the shape of every index.
std::expected<std::vector<SchemaObject>, DatabaseError> read_schema_objects(Connection& db);

// True for the names SQLite keeps for itself ("sqlite_" and more).
bool is_internal_name(std::string_view name);

}  // namespace tv
