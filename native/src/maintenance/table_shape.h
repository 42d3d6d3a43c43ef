// A table as SQLite itself reads it from its definition: what kind of table it is, each
// column's declared type, NOT NULL, default, place in the primary key, hidden or
// generated state, collation and AUTOINCREMENT, and its foreign keys. Read through
// SQLite's own pragmas, so that no spelling of the text that SQLite reads otherwise than
// the comparison of texts (table_definition.h) can pass for the program's table; the text
// remains what sees CHECK constraints. The program's tables and a file's are read by the
// same function and compared field by field.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "maintenance/table_definition.h"
#include "store/database_error.h"
#include "store/sqlite.h"

namespace tv {

// One column. Names, types and collations in ASCII lower case, as SQLite compares them.
struct ColumnShape {
  std::string name;
  std::string declared_type;
  bool not_null = false;
  // The default's text in compared form (definition_tokens), so that its spacing and
  // letter case do not count; none without a default.
  std::optional<std::vector<DefinitionToken>> default_value;
  std::int64_t primary_key = 0;  // its place in the primary key, 0 for none
  std::int64_t hidden = 0;       // 0 an ordinary column; 2, 3 generated (virtual, stored)
  std::string collation;
  bool autoincrement = false;

  bool operator==(const ColumnShape&) const = default;
};

// One foreign key: the referenced table, its column pairs in order (a referenced column
// is none where the key names only the table), and its actions.
struct ForeignKeyShape {
  std::string table;
  std::vector<std::pair<std::string, std::optional<std::string>>> columns;
  std::string on_update;
  std::string on_delete;
  std::string match;

  bool operator==(const ForeignKeyShape&) const = default;
};

struct TableShape {
  std::string type;  // "table"; a view, a virtual or shadow table is no program table
  std::int64_t column_count = 0;
  bool without_rowid = false;
  bool strict = false;
  std::vector<ColumnShape> columns;       // in the order of the table
  std::vector<ForeignKeyShape> foreign_keys;  // in SQLite's order, compared as a set
};

// The shape of the table `table` in `db`'s main schema (of a view or virtual table by
// that name only its type and column count); none when there is no such table. `table`
// goes into SQL only as a bound parameter, so the caller may pass a name that a file
// holds, though the checks of files pass the program's own names.
std::expected<std::optional<TableShape>, DatabaseError> read_table_shape(Connection& db, const std::string& table);

// How `found` stands to the program's `wanted` (DefinitionMatch of table_definition.h):
// Same when every field is equal (columns by name, foreign keys as a set); Partial when
// the table kind and options are equal and every column and foreign key it has is one of
// the program's, some missing; Other otherwise.
DefinitionMatch match_shape(const TableShape& found, const TableShape& wanted);

}  // namespace tv
