// Short ways to run SQL through the wrapper's handles: values bound to ?1, ?2, ... in
// one call, a statement prepared, bound and run or stepped to its first row, the one
// value of a one-row query (a COUNT, a setting), and the rows of a statement collected or
// read into fields that keep their capacity. Each answers the first failure it meets as
// the wrapper's DatabaseError; nothing here throws. Templates, so that each call is
// compiled where it is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "store/database_error.h"
#include "store/sqlite.h"
#include "store/try.h"

namespace tv {

// `name` as an SQL identifier: in double quotes, any double quote in it doubled. For the
// few statements that cannot bind a name (a table in FROM, a DROP TABLE); a name is
// never pasted into SQL otherwise.
inline std::string quoted_identifier(std::string_view name) {
  std::string quoted = "\"";
  for (const char c : name) {
    quoted += c;
    if (c == '"') quoted += c;
  }
  quoted += '"';
  return quoted;
}

// Binds `values` to ?1, ?2, ... in order. Each is an integer, a text (std::string,
// std::string_view, const char*), std::nullopt for NULL, or an optional of an integer or
// a text (NULL when empty). The first failure is returned.
template <class... Values>
std::expected<void, DatabaseError> bind_all(Statement& stmt, const Values&... values);

// Prepares `sql` and binds `values` as bind_all does.
template <class... Values>
std::expected<Statement, DatabaseError> prepare_bound(Connection& db, std::string_view sql,
                                                      const Values&... values);

// Prepares `sql`, binds `values` and runs it to its end (an INSERT, UPDATE or the like).
template <class... Values>
std::expected<void, DatabaseError> run_bound(Connection& db, std::string_view sql, const Values&... values);

// Prepares `sql`, binds `values` and steps once: the statement standing on its first row,
// or none when the statement gives no row.
template <class... Values>
std::expected<std::optional<Statement>, DatabaseError> query_row(Connection& db, std::string_view sql,
                                                                 const Values&... values);

// Prepares `sql`, binds `values` and steps once: true when the statement gives a row.
template <class... Values>
std::expected<bool, DatabaseError> row_exists(Connection& db, std::string_view sql, const Values&... values);

// The first column of the one row that `sql` (with `values` bound) must give, read as an
// integer or as a text; "no row" is a failure, as for Statement::step_row (a COUNT, a
// setting that must be there).
template <class... Values>
std::expected<std::int64_t, DatabaseError> query_int64(Connection& db, std::string_view sql,
                                                       const Values&... values);
template <class... Values>
std::expected<std::string, DatabaseError> query_text(Connection& db, std::string_view sql,
                                                     const Values&... values);

// The text of the first column of the first row, or none when there is no row (a setting
// that may be missing). A value that is no text, a NULL included, is a failure.
template <class... Values>
std::expected<std::optional<std::string>, DatabaseError> query_optional_text(Connection& db, std::string_view sql,
                                                                              const Values&... values);

// Steps `stmt` to its end and turns each row, in order, into a value with `read` (which
// takes the statement standing on the row and answers a std::expected of the value). The
// first failure, of a step or of a read, is returned.
template <class Read>
auto collect_rows(Statement& stmt, Read read)
    -> std::expected<std::vector<typename std::invoke_result_t<Read&, const Statement&>::value_type>, DatabaseError>;

// Reads the text columns [first, first + N) of the current row into the given fields, in
// order, assigning into each so that a field reused from row to row keeps its capacity.
template <std::size_t N>
std::expected<void, DatabaseError> read_text_columns(const Statement& row, int first,
                                                     std::string* const (&fields)[N]);

namespace sqlite_detail {
// Binds one value to parameter `i` by the bind call of its type.
inline std::expected<void, DatabaseError> bind_one(Statement& s, int i, std::int64_t v) { return s.bind_int64(i, v); }
inline std::expected<void, DatabaseError> bind_one(Statement& s, int i, int v) { return s.bind_int64(i, v); }
inline std::expected<void, DatabaseError> bind_one(Statement& s, int i, std::string_view v) { return s.bind_text(i, v); }
inline std::expected<void, DatabaseError> bind_one(Statement& s, int i, const std::string& v) { return s.bind_text(i, v); }
inline std::expected<void, DatabaseError> bind_one(Statement& s, int i, const char* v) { return s.bind_text(i, v); }
inline std::expected<void, DatabaseError> bind_one(Statement& s, int i, std::nullopt_t) { return s.bind_null(i); }
inline std::expected<void, DatabaseError> bind_one(Statement& s, int i, const std::optional<std::int64_t>& v) {
  return s.bind_optional_int64(i, v);
}
inline std::expected<void, DatabaseError> bind_one(Statement& s, int i, const std::optional<std::string>& v) {
  return s.bind_optional_text(i, v);
}
}  // namespace sqlite_detail

template <class... Values>
std::expected<void, DatabaseError> bind_all(Statement& stmt, const Values&... values) {
  std::expected<void, DatabaseError> result;
  int index = 0;
  // Stops binding at the first failure (the fold short-circuits on &&).
  (void)((result = sqlite_detail::bind_one(stmt, ++index, values), result.has_value()) && ...);
  return result;
}

template <class... Values>
std::expected<Statement, DatabaseError> prepare_bound(Connection& db, std::string_view sql,
                                                      const Values&... values) {
  TV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(sql));
  TV_RETURN_IF_ERROR(bind_all(stmt, values...));
  return stmt;
}

template <class... Values>
std::expected<void, DatabaseError> run_bound(Connection& db, std::string_view sql, const Values&... values) {
  TV_ASSIGN_OR_RETURN(Statement stmt, prepare_bound(db, sql, values...));
  return stmt.run();
}

template <class... Values>
std::expected<std::optional<Statement>, DatabaseError> query_row(Connection& db, std::string_view sql,
                                                                 const Values&... values) {
  TV_ASSIGN_OR_RETURN(Statement stmt, prepare_bound(db, sql, values...));
  TV_ASSIGN_OR_RETURN(const bool has_row, stmt.step());
  if (!has_row) return std::optional<Statement>();
  return std::optional<Statement>(std::move(stmt));
}

template <class... Values>
std::expected<bool, DatabaseError> row_exists(Connection& db, std::string_view sql, const Values&... values) {
  TV_ASSIGN_OR_RETURN(Statement stmt, prepare_bound(db, sql, values...));
  return stmt.step();
}

namespace sqlite_detail {
// The statement prepared, bound and standing on its first row, which must exist.
template <class... Values>
std::expected<Statement, DatabaseError> required_row(Connection& db, std::string_view sql, const Values&... values) {
  TV_ASSIGN_OR_RETURN(Statement stmt, prepare_bound(db, sql, values...));
  TV_RETURN_IF_ERROR(stmt.step_row());
  return stmt;
}
}  // namespace sqlite_detail

template <class... Values>
std::expected<std::int64_t, DatabaseError> query_int64(Connection& db, std::string_view sql,
                                                       const Values&... values) {
  TV_ASSIGN_OR_RETURN(const Statement stmt, sqlite_detail::required_row(db, sql, values...));
  return stmt.column_int64(0);
}

template <class... Values>
std::expected<std::string, DatabaseError> query_text(Connection& db, std::string_view sql,
                                                     const Values&... values) {
  TV_ASSIGN_OR_RETURN(const Statement stmt, sqlite_detail::required_row(db, sql, values...));
  return stmt.column_text(0);
}

template <class... Values>
std::expected<std::optional<std::string>, DatabaseError> query_optional_text(Connection& db, std::string_view sql,
                                                                              const Values&... values) {
  TV_ASSIGN_OR_RETURN(const std::optional<Statement> row, query_row(db, sql, values...));
  if (!row) return std::optional<std::string>();
  TV_ASSIGN_OR_RETURN(std::string value, row->column_text(0));
  return std::optional<std::string>(std::move(value));
}

template <class Read>
auto collect_rows(Statement& stmt, Read read)
    -> std::expected<std::vector<typename std::invoke_result_t<Read&, const Statement&>::value_type>, DatabaseError> {
  std::vector<typename std::invoke_result_t<Read&, const Statement&>::value_type> rows;
  while (true) {
    TV_ASSIGN_OR_RETURN(const bool has_row, stmt.step());
    if (!has_row) return rows;
    TV_ASSIGN_OR_RETURN(auto row, read(std::as_const(stmt)));
    rows.push_back(std::move(row));
  }
}

template <std::size_t N>
std::expected<void, DatabaseError> read_text_columns(const Statement& row, int first,
                                                     std::string* const (&fields)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    TV_ASSIGN_OR_RETURN(const std::string_view text, row.column_text_view(first + static_cast<int>(i)));
    fields[i]->assign(text);
  }
  return {};
}

}  // namespace tv
