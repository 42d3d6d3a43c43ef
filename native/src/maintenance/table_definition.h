// A table's definition as SQLite keeps it in sqlite_master ("CREATE TABLE name (...)"),
// read into a form in which two definitions compare equal only when SQLite would make
// the same table of them: the text cut into SQLite's tokens, comments and spacing
// dropped, keywords and identifiers in ASCII lower case and told apart (a quoted word is
// never a keyword), identifiers without their quotes, then split into its columns (by
// name) and its table constraints. Literals keep their exact text, so a default of 1 and
// one of '1' stay apart. The order of the columns does not count: a column that a
// migration added later stands last in its table, and the program names every column it
// reads or writes. The text alone is what sees CHECK constraints; the rest of a table is
// also compared as SQLite reads it (table_shape.h).
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tv {

// One token in its compared form: a kind letter (k keyword: a bare word that SQLite
// takes as one; i identifier: a quoted name or any other bare word; s string, b blob,
// n number, p punctuation or operator) and its text. A column or table named by a bare
// keyword is still read as that name.
using DefinitionToken = std::string;

struct TableDefinition {
  std::string name;
  // Each column's name and the tokens after it (type and column constraints), in the
  // order of the text.
  std::vector<std::pair<std::string, std::vector<DefinitionToken>>> columns;
  // The table constraints (PRIMARY KEY, UNIQUE, CHECK, FOREIGN KEY, with any CONSTRAINT
  // name), each as its tokens, in the order of the text.
  std::vector<std::vector<DefinitionToken>> constraints;
  // What follows the closing parenthesis (WITHOUT ROWID, STRICT): empty for the
  // program's tables.
  std::vector<DefinitionToken> options;
};

// Reads a "CREATE TABLE" text; none for a text that is not one table definition with a
// column list (an unterminated literal or comment, CREATE TABLE ... AS SELECT, a column
// without a name).
std::optional<TableDefinition> read_table_definition(std::string_view sql);

// The tokens of `sql` in their compared form; none for an unterminated literal, quoted
// name or comment.
std::optional<std::vector<DefinitionToken>> definition_tokens(std::string_view sql);

// How a table in a file stands to the program's own definition of it.
enum class DefinitionMatch {
  Same,     // the same columns with the same definitions, the same constraints
  Partial,  // every column and constraint it has is the program's, some columns missing
  Other,    // anything else: another name, column, definition, constraint or option
};

// How the parts of a table found in a file (its columns, constraints or foreign keys)
// stand to the program's: none when one of `found` equals none of `wanted` not yet taken
// (each of `wanted` is taken once, so a part twice is refused), else whether every one of
// `wanted` was taken. Since the program's columns have names of their own, a column
// found is its column of that name with the same definition, or nothing.
template <class Part>
std::optional<bool> parts_within(const std::vector<Part>& found, const std::vector<Part>& wanted) {
  std::vector<bool> taken(wanted.size(), false);
  for (const Part& part : found) {
    std::size_t k = 0;
    while (k < wanted.size() && (taken[k] || !(wanted[k] == part))) ++k;
    if (k == wanted.size()) return std::nullopt;
    taken[k] = true;
  }
  return std::find(taken.begin(), taken.end(), false) == taken.end();
}

// The weaker of two matches: Same only where both are, Other where either is.
DefinitionMatch weaker_match(DefinitionMatch a, DefinitionMatch b);

// The match of a table whose two kinds of parts stand as `a` and `b` (parts_within):
// Other where either holds a part of another making, Same where both hold every part of
// the program's, else Partial.
DefinitionMatch match_of_parts(std::optional<bool> a, std::optional<bool> b);

// Compares `found` with the program's `wanted`; columns and constraints as sets.
DefinitionMatch match_definition(const TableDefinition& found, const TableDefinition& wanted);

}  // namespace tv
