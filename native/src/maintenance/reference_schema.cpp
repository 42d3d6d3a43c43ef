// The program's own schema (see reference_schema.h), read from an in-memory database
// that the migrations have just made.
#include "maintenance/reference_schema.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "store/schema.h"
#include "store/try.h"

namespace tv {
namespace {

std::expected<std::vector<SchemaObject>, DatabaseError> read_objects(Connection& db) {
  TV_ASSIGN_OR_RETURN(auto statement, db.prepare("SELECT type, name, tbl_name, sql FROM sqlite_master"));
  return collect_rows(statement, [](const Statement& row) -> std::expected<SchemaObject, DatabaseError> {
    auto type = row.column_text(0);
    auto name = row.column_text(1);
    auto table = row.column_text(2);
    auto sql = row.column_optional_text(3);
    if (!type || !name || !table || !sql) return std::unexpected(DatabaseError::sqlite("unreadable schema row"));
    return SchemaObject{std::move(*type), std::move(*name), std::move(*table), std::move(*sql), {}};
  });
}

// The shape of an index (see SchemaObject). A partial index also carries its text, since
// its condition is no column (none of the program's indexes is partial, so one in a file
// never matches).
std::expected<std::string, DatabaseError> read_index_shape(Connection& db, const SchemaObject& index) {
  const auto unreadable = [] { return std::unexpected(DatabaseError::sqlite("unreadable index row")); };
  TV_ASSIGN_OR_RETURN(
      auto listed, prepare_bound(db, "SELECT \"unique\", origin, partial FROM pragma_index_list(?1, 'main') WHERE name = ?2",
                                 index.table, index.name));
  TV_RETURN_IF_ERROR(listed.step_row());
  auto unique = listed.column_int64(0);
  auto origin = listed.column_text(1);
  auto partial = listed.column_int64(2);
  if (!unique || !origin || !partial) return unreadable();
  std::string shape = "unique=" + std::to_string(*unique) + " origin=" + *origin + " partial=" + std::to_string(*partial);
  if (*partial != 0) shape += " where=" + index.sql.value_or("");

  TV_ASSIGN_OR_RETURN(
      auto columns, prepare_bound(db, "SELECT seqno, cid, name, \"desc\", coll, key FROM pragma_index_xinfo(?1, 'main')",
                                  index.name));
  for (;;) {
    TV_ASSIGN_OR_RETURN(const bool has_row, columns.step());
    if (!has_row) return shape;
    auto seqno = columns.column_int64(0);
    auto cid = columns.column_int64(1);
    auto name = columns.column_optional_text(2);
    auto desc = columns.column_int64(3);
    auto coll = columns.column_optional_text(4);
    auto key = columns.column_int64(5);
    if (!seqno || !cid || !name || !desc || !coll || !key) return unreadable();
    // Names and collations are compared as SQLite compares them: without regard to the
    // letter case of ASCII.
    shape += " | " + std::to_string(*seqno) + "," + std::to_string(*cid) + "," +
             (*name ? "[" + ascii_lower(**name) + "]" : "-") + "," + std::to_string(*desc) + "," +
             (*coll ? ascii_lower(**coll) : "-") + "," + std::to_string(*key);
  }
}

// The stored columns of a table of `shape` (generated ones left out) with the class each
// is read as.
std::expected<std::vector<ReferenceColumn>, DatabaseError> stored_columns(const TableShape& shape) {
  std::vector<ReferenceColumn> columns;
  for (const ColumnShape& column : shape.columns) {
    if (column.hidden != 0) continue;
    if (column.declared_type != "integer" && column.declared_type != "text") {
      return std::unexpected(DatabaseError::sqlite("a column of the program's schema has no type it reads"));
    }
    columns.push_back({column.name, column.declared_type == "integer" ? ReadAs::Integer : ReadAs::Text});
  }
  return columns;
}

// True when the table's primary key is one column declared INTEGER: then that column is
// the rowid (the program declares none of them DESC).
bool has_integer_id(const TableShape& shape) {
  if (shape.without_rowid) return false;
  const auto key = [](const ColumnShape& column) { return column.primary_key != 0; };
  return std::count_if(shape.columns.begin(), shape.columns.end(), key) == 1 &&
         std::find_if(shape.columns.begin(), shape.columns.end(), key)->declared_type == "integer";
}

std::expected<ReferenceSchema, DatabaseError> build_reference_schema() {
  TV_ASSIGN_OR_RETURN(auto db,
                      Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY));
  TV_RETURN_IF_ERROR(apply_migrations_and_seed(db));
  ReferenceSchema reference;
  TV_ASSIGN_OR_RETURN(reference.objects, read_schema_objects(db));
  for (const SchemaObject& object : reference.objects) {
    if (object.type != "table") continue;
    auto definition = read_table_definition(object.sql.value_or(""));
    TV_ASSIGN_OR_RETURN(auto shape, read_table_shape(db, object.name));
    if (!definition || !shape) return std::unexpected(DatabaseError::sqlite("unreadable table of the program's schema"));
    if (object.name == "sqlite_sequence") {
      reference.sequence_table = std::move(*definition);
      reference.sequence_shape = std::move(*shape);
    }
    if (is_internal_name(object.name)) continue;
    ReferenceTable table{object.name, std::move(*definition), {}, false, false, std::move(*shape)};
    table.integer_id = has_integer_id(table.shape);
    table.autoincrement = std::any_of(table.shape.columns.begin(), table.shape.columns.end(),
                                      [](const ColumnShape& column) { return column.autoincrement; });
    TV_ASSIGN_OR_RETURN(table.columns, stored_columns(table.shape));
    reference.tables.push_back(std::move(table));
  }
  return reference;
}

}  // namespace

const std::expected<ReferenceSchema, DatabaseError>& reference_schema() {
  static const std::expected<ReferenceSchema, DatabaseError> reference = build_reference_schema();
  return reference;
}

std::expected<std::vector<SchemaObject>, DatabaseError> read_schema_objects(Connection& db) {
  TV_ASSIGN_OR_RETURN(std::vector<SchemaObject> objects, read_objects(db));
  for (SchemaObject& object : objects) {
    if (object.type != "index") continue;
    TV_ASSIGN_OR_RETURN(object.index_shape, read_index_shape(db, object));
  }
  return objects;
}

bool is_internal_name(std::string_view name) { return name.starts_with("sqlite_"); }

}  // namespace tv
