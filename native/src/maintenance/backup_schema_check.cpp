// The schema rules of restorable files (see backup_schema_check.h). The reference schema
// is built once per process from the migrations themselves, so it never drifts from
// what the program creates.
#include "maintenance/backup_schema_check.h"

#include <sqlite3.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "maintenance/backup_errors.h"
#include "maintenance/backup_format.h"
#include "store/schema.h"
#include "store/try.h"

namespace tv {
namespace {

// One row of sqlite_master: type, name, table, and the SQL text (none for the automatic
// indexes of constraints); for an index also its shape as SQLite reads it.
struct SchemaObject {
  std::string type;
  std::string name;
  std::string table;
  std::optional<std::string> sql;
  std::string index_shape;
};

struct TableColumns {
  std::string table;
  std::vector<std::string> columns;
};

struct ReferenceSchema {
  std::vector<SchemaObject> objects;
  std::vector<TableColumns> tables;
};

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

bool is_internal(std::string_view name) { return name.starts_with("sqlite_"); }

// What an index is, as SQLite itself reads its definition, so that spelling, spacing and
// letter case of the text do not count: uniqueness, how it came about (CREATE INDEX, a
// UNIQUE or PRIMARY KEY constraint), whether it is partial, and every column in order
// with its column number, name, direction, collation and whether it is a key column. A
// partial index also carries its text, since its condition is no column (none of the
// program's indexes is partial, so one in a file never matches).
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

// read_objects with the shape of every index filled in.
std::expected<std::vector<SchemaObject>, DatabaseError> read_objects_and_shapes(Connection& db) {
  TV_ASSIGN_OR_RETURN(std::vector<SchemaObject> objects, read_objects(db));
  for (SchemaObject& object : objects) {
    if (object.type != "index") continue;
    TV_ASSIGN_OR_RETURN(object.index_shape, read_index_shape(db, object));
  }
  return objects;
}

// The stored columns of `table` (generated ones left out); none for a missing table.
std::expected<std::vector<std::string>, DatabaseError> stored_columns(Connection& db, const std::string& table) {
  TV_ASSIGN_OR_RETURN(auto statement, prepare_bound(db, "SELECT name, hidden FROM pragma_table_xinfo(?1, 'main')", table));
  std::vector<std::string> columns;
  for (;;) {
    TV_ASSIGN_OR_RETURN(const bool has_row, statement.step());
    if (!has_row) return columns;
    auto name = statement.column_text(0);
    auto hidden = statement.column_int64(1);
    if (!name || !hidden) return std::unexpected(DatabaseError::sqlite("unreadable column row"));
    if (*hidden == 0) columns.push_back(std::move(*name));
  }
}

// Runs every migration on an empty database in memory and reads what they made.
std::expected<ReferenceSchema, DatabaseError> build_reference_schema() {
  TV_ASSIGN_OR_RETURN(auto db,
                      Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY));
  TV_RETURN_IF_ERROR(apply_migrations_and_seed(db));
  ReferenceSchema reference;
  TV_ASSIGN_OR_RETURN(reference.objects, read_objects_and_shapes(db));
  for (const SchemaObject& object : reference.objects) {
    if (object.type != "table" || is_internal(object.name)) continue;
    TV_ASSIGN_OR_RETURN(std::vector<std::string> columns, stored_columns(db, object.name));
    reference.tables.push_back({object.name, std::move(columns)});
  }
  return reference;
}

const std::expected<ReferenceSchema, DatabaseError>& reference_schema() {
  static const std::expected<ReferenceSchema, DatabaseError> reference = build_reference_schema();
  return reference;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

// True when `object` may stand in a restorable file.
bool is_allowed(const SchemaObject& object, const ReferenceSchema& reference) {
  // An application table must be an ordinary one, not a virtual table by that name.
  if (object.type == "table" && !(object.sql && starts_with_ignoring_case(*object.sql, "create table "))) {
    return false;
  }
  for (const SchemaObject& known : reference.objects) {
    if (known.type != object.type || known.name != object.name || known.table != object.table) continue;
    // Tables differ by the version that made them; indexes are the program's own, by
    // what they index rather than how their text was spelt.
    return object.type == "table" || known.index_shape == object.index_shape;
  }
  if (object.type == "table" && object.name == object.table) {
    return object.name == "backup_metadata" || object.name.starts_with("sqlite_stat");
  }
  return object.type == "index" && object.name == "sqlite_autoindex_backup_metadata_1" &&
         object.table == "backup_metadata" && !object.sql;
}

}  // namespace

std::expected<void, BackupError> require_known_schema_objects(Connection& file) {
  const auto& reference = reference_schema();
  if (!reference) return std::unexpected(reference.error());
  TV_ASSIGN_OR_RETURN(const std::vector<SchemaObject> objects, read_objects_and_shapes(file));
  for (const SchemaObject& object : objects) {
    if (!is_allowed(object, *reference)) return std::unexpected(backup_invalid(kNotABackupMessage));
  }
  return {};
}

std::expected<void, BackupError> require_current_columns(Connection& file) {
  const auto& reference = reference_schema();
  if (!reference) return std::unexpected(reference.error());
  for (const TableColumns& wanted : reference->tables) {
    TV_ASSIGN_OR_RETURN(const std::vector<std::string> present, stored_columns(file, wanted.table));
    for (const std::string& column : wanted.columns) {
      bool found = false;
      for (const std::string& have : present) found = found || have == column;
      if (!found) return std::unexpected(backup_invalid(kNotABackupMessage));
    }
  }
  return {};
}

}  // namespace tv
