// Tables as SQLite reads them (see table_shape.h).
#include "maintenance/table_shape.h"

#include <sqlite3.h>

#include <utility>

#include "base/text.h"
#include "store/sqlite_queries.h"
#include "store/try.h"

namespace tv {
namespace {

std::unexpected<DatabaseError> unreadable() { return std::unexpected(DatabaseError::sqlite("unreadable table shape")); }

// A default's compared form. SQLite hands back the text of a parsed expression, which
// always cuts; should it not, the whole text stands as one token that matches nothing.
std::vector<DefinitionToken> default_tokens(const std::string& text) {
  // Both datetime('now') and DATETIME ( 'now' ) become idatetime, p(, s'now', p), so they compare
  // equal. The "?" of the fallback is none of the kind letters, which keeps it apart from a real
  // token.
  auto tokens = definition_tokens(text);
  return tokens ? std::move(*tokens) : std::vector<DefinitionToken>{"?" + text};
}

// The collation and AUTOINCREMENT of `column`, which SQLite gives by no pragma.
std::expected<void, DatabaseError> read_column_metadata(Connection& db, const std::string& table, ColumnShape& column,
                                                        const std::string& name) {
  // The call below takes C strings, which end at the first NUL. A column named "id", NUL, "x"
  // would be looked up as id and given the collation of another column, so such names are refused.
  if (table.find('\0') != std::string::npos || name.find('\0') != std::string::npos) return unreadable();
  const char* collation = nullptr;
  int autoincrement = 0;
  const int rc = sqlite3_table_column_metadata(db.handle(), "main", table.c_str(), name.c_str(), nullptr, &collation,
                                               nullptr, nullptr, &autoincrement);
  if (rc != SQLITE_OK || collation == nullptr) return std::unexpected(DatabaseError::sqlite(sqlite3_errmsg(db.handle())));
  column.collation = ascii_lower(collation);
  column.autoincrement = autoincrement != 0;
  return {};
}

std::expected<std::vector<ColumnShape>, DatabaseError> read_columns(Connection& db, const std::string& table) {
  // table_xinfo also lists hidden and generated columns, which table_info leaves out; without them
  // the column count checked in match_shape would not add up. "notnull" is quoted because SQLite
  // has a keyword NOTNULL.
  TV_ASSIGN_OR_RETURN(
      auto rows, prepare_bound(db, "SELECT name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?1, 'main')",
                               table));
  return collect_rows(rows, [&](const Statement& row) -> std::expected<ColumnShape, DatabaseError> {
    auto name = row.column_text(0);
    auto type = row.column_text(1);
    auto not_null = row.column_int64(2);
    auto default_text = row.column_optional_text(3);
    auto primary_key = row.column_int64(4);
    auto hidden = row.column_int64(5);
    // default_text has two layers: the outer one is empty when the value could not be read, the
    // inner one when the column has no default. Only the first is an error.
    if (!name || !type || !not_null || !default_text || !primary_key || !hidden) return unreadable();
    ColumnShape column;
    column.name = ascii_lower(*name);
    column.declared_type = ascii_lower(std::move(*type));
    column.not_null = *not_null != 0;
    if (*default_text) column.default_value = default_tokens(**default_text);
    column.primary_key = *primary_key;
    column.hidden = *hidden;
    // The metadata is asked for by the name as SQLite gave it, which is why name, unlike type, was
    // not moved from above.
    TV_RETURN_IF_ERROR(read_column_metadata(db, table, column, *name));
    return column;
  });
}

// One row of pragma_foreign_key_list: a column pair of the key `id`.
struct ForeignKeyRow {
  // Serves only to group the rows and is not carried into the shape, so the order in which keys
  // were declared does not count.
  std::int64_t id = 0;
  ForeignKeyShape key;  // the pair alone in its columns
};

std::expected<std::vector<ForeignKeyShape>, DatabaseError> read_foreign_keys(Connection& db, const std::string& table) {
  // The order matters: the loop below joins only neighbouring rows of one id, and seq gives a
  // key's column pairs in their declared order.
  TV_ASSIGN_OR_RETURN(auto statement, prepare_bound(db,
                                                    "SELECT id, \"table\", \"from\", \"to\", on_update, on_delete, \"match\" "
                                                    "FROM pragma_foreign_key_list(?1, 'main') ORDER BY id, seq",
                                                    table));
  TV_ASSIGN_OR_RETURN(auto rows, collect_rows(statement, [](const Statement& row) -> std::expected<ForeignKeyRow, DatabaseError> {
    auto id = row.column_int64(0);
    auto parent = row.column_text(1);
    auto from = row.column_text(2);
    auto to = row.column_optional_text(3);
    auto on_update = row.column_text(4);
    auto on_delete = row.column_text(5);
    auto match = row.column_text(6);
    if (!id || !parent || !from || !to || !on_update || !on_delete || !match) return unreadable();
    // The referenced column is null where the key names only the table. It stays none, so
    // REFERENCES p and REFERENCES p (a) remain different keys.
    if (*to) **to = ascii_lower(std::move(**to));
    return ForeignKeyRow{*id,
                         {ascii_lower(std::move(*parent)),
                          {{ascii_lower(std::move(*from)), std::move(*to)}},
                          std::move(*on_update),
                          std::move(*on_delete),
                          std::move(*match)}};
  }));
  // The rows of one key stand together, in the order of its columns.
  std::vector<ForeignKeyShape> keys;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Ids 0, 1, 1 give two keys, the second with two column pairs. The id of the previous row can
    // still be read, since only its key was moved from, and keys is not empty once i is above 0.
    if (i > 0 && rows[i].id == rows[i - 1].id) {
      keys.back().columns.push_back(std::move(rows[i].key.columns.front()));
    } else {
      keys.push_back(std::move(rows[i].key));
    }
  }
  return keys;
}

}  // namespace

std::expected<std::optional<TableShape>, DatabaseError> read_table_shape(Connection& db, const std::string& table) {
  TV_ASSIGN_OR_RETURN(
      auto listed,
      prepare_bound(db, "SELECT type, ncol, wr, strict FROM pragma_table_list(?1) WHERE schema = 'main'", table));
  TV_ASSIGN_OR_RETURN(const bool found, listed.step());
  if (!found) return std::nullopt;
  auto type = listed.column_text(0);
  auto column_count = listed.column_int64(1);
  auto without_rowid = listed.column_int64(2);
  auto strict = listed.column_int64(3);
  if (!type || !column_count || !without_rowid || !strict) return unreadable();
  TableShape shape;
  shape.type = std::move(*type);
  shape.column_count = *column_count;
  shape.without_rowid = *without_rowid != 0;
  shape.strict = *strict != 0;
  // A view or a virtual table is no program table whatever its columns, and SQLite gives
  // no column metadata of it.
  if (shape.type != "table") return shape;
  TV_ASSIGN_OR_RETURN(shape.columns, read_columns(db, table));
  TV_ASSIGN_OR_RETURN(shape.foreign_keys, read_foreign_keys(db, table));
  return shape;
}

DefinitionMatch match_shape(const TableShape& found, const TableShape& wanted) {
  // For a view or virtual table columns stays empty while column_count does not, so the counts
  // disagree. A table with more columns than the program's must hold a foreign one and cannot be
  // Partial.
  if (found.type != wanted.type || found.without_rowid != wanted.without_rowid || found.strict != wanted.strict ||
      found.column_count != static_cast<std::int64_t>(found.columns.size()) || found.column_count > wanted.column_count) {
    return DefinitionMatch::Other;
  }
  // A table with all the columns but one of two foreign keys gives true and false here, which
  // makes Partial; one unknown column gives none, which makes Other.
  return match_of_parts(parts_within(found.columns, wanted.columns), parts_within(found.foreign_keys, wanted.foreign_keys));
}

}  // namespace tv
