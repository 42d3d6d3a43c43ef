// The schema rules of restorable files (see backup_schema_check.h).
#include "maintenance/backup_schema_check.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "maintenance/backup_format.h"
#include "maintenance/reference_schema.h"
#include "store/try.h"

namespace tv {
namespace {

// True when the text of `object` begins as SQLite itself writes it: "CREATE TABLE ",
// "CREATE INDEX " or "CREATE UNIQUE INDEX ", in capitals with single blanks (an automatic
// index has no text). SQLite reads any letter case alike, but its VACUUM, with which
// every backup and every safety copy is made, copies only the rows whose text begins
// with the bytes "CRE" and leaves out the others without a word: a table or index
// written otherwise would be missing from every later copy.
bool written_as_sqlite_writes(const SchemaObject& object) {
  if (!object.sql) return object.type == "index";
  const std::string& sql = *object.sql;
  if (object.type == "table") return sql.starts_with("CREATE TABLE ");
  return object.type == "index" && (sql.starts_with("CREATE INDEX ") || sql.starts_with("CREATE UNIQUE INDEX "));
}

// True when `object` may stand in a restorable file.
bool is_allowed(const SchemaObject& object, const ReferenceSchema& reference) {
  // This also keeps out a virtual table by a table's name ("CREATE VIRTUAL TABLE"), and
  // every trigger and view.
  if (!written_as_sqlite_writes(object)) return false;
  for (const SchemaObject& known : reference.objects) {
    if (known.type != object.type || known.name != object.name || known.table != object.table) continue;
    // Tables are judged by their definitions (require_program_definitions); indexes are
    // the program's own, by what they index rather than how their text was spelt.
    return object.type == "table" || known.index_shape == object.index_shape;
  }
  if (object.type == "table" && object.name == object.table) {
    // Not SQLite's statistics either: the program never runs ANALYZE, and a planted
    // sqlite_stat table steers the plan of every later query.
    return object.name == "backup_metadata";
  }
  return object.type == "index" && object.name == "sqlite_autoindex_backup_metadata_1" &&
         object.table == "backup_metadata" && !object.sql;
}

// A table of the program's, as the comparison needs it: the name the program gives it
// (the only name that goes to SQLite), its definition and its shape.
struct ProgramTable {
  const std::string& name;
  const TableDefinition& definition;
  const TableShape& shape;
};

// The program's table `name`, or none for a table it does not make.
std::optional<ProgramTable> program_table(const ReferenceSchema& reference, const std::string& name) {
  static const std::string kSequence = "sqlite_sequence";
  if (name == kSequence) {
    if (!reference.sequence_table || !reference.sequence_shape) return std::nullopt;
    return ProgramTable{kSequence, *reference.sequence_table, *reference.sequence_shape};
  }
  for (const ReferenceTable& table : reference.tables) {
    if (table.name == name) return ProgramTable{table.name, table.definition, table.shape};
  }
  return std::nullopt;
}

// How the file's table `object` stands to the program's `wanted`, by its normalised text
// and by SQLite's reading of it. The shape is read by the program's name of the table.
std::expected<DefinitionMatch, BackupError> match_table(Connection& file, const SchemaObject& object,
                                                        const ProgramTable& wanted) {
  const auto found = read_table_definition(object.sql.value_or(""));
  if (!found) return DefinitionMatch::Other;
  const DefinitionMatch by_text = match_definition(*found, wanted.definition);
  if (by_text == DefinitionMatch::Other) return by_text;
  TV_ASSIGN_OR_RETURN(const auto shape, read_table_shape(file, wanted.name));
  if (!shape) return DefinitionMatch::Other;
  return weaker_match(by_text, match_shape(*shape, wanted.shape));
}

bool holds(const std::vector<SchemaObject>& objects, const SchemaObject& wanted) {
  return std::any_of(objects.begin(), objects.end(), [&](const SchemaObject& object) {
    return object.type == wanted.type && object.name == wanted.name && object.table == wanted.table;
  });
}

// Not-a-backup for the first of `objects` that may not stand in a restorable file.
std::expected<void, BackupError> refuse_unknown(const std::vector<SchemaObject>& objects,
                                                const ReferenceSchema& reference) {
  for (const SchemaObject& object : objects) {
    if (!is_allowed(object, reference)) return not_a_backup();
  }
  return {};
}

}  // namespace

std::expected<void, BackupError> require_known_schema_objects(Connection& file) {
  const auto& reference = reference_schema();
  if (!reference) return std::unexpected(reference.error());
  TV_ASSIGN_OR_RETURN(const std::vector<SchemaObject> objects, read_schema_objects(file));
  return refuse_unknown(objects, *reference);
}

std::expected<void, BackupError> require_program_definitions(Connection& file, DefinitionRule rule) {
  const auto& reference = reference_schema();
  if (!reference) return std::unexpected(reference.error());
  TV_ASSIGN_OR_RETURN(const std::vector<SchemaObject> objects, read_schema_objects(file));
  if (rule == DefinitionRule::Current) {
    TV_RETURN_IF_ERROR(refuse_unknown(objects, *reference));
    for (const SchemaObject& wanted : reference->objects) {
      if (!holds(objects, wanted)) return not_a_backup();
    }
  }
  for (const SchemaObject& object : objects) {
    if (object.type != "table") continue;
    const auto wanted = program_table(*reference, object.name);
    if (!wanted) continue;  // the metadata table
    TV_ASSIGN_OR_RETURN(const DefinitionMatch match, match_table(file, object, *wanted));
    if (match == DefinitionMatch::Other) return not_a_backup();
    if (match == DefinitionMatch::Partial && rule == DefinitionRule::Current) return not_a_backup();
  }
  return {};
}

}  // namespace tv
