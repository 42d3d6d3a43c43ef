// Queries that answer one value: the first column of the first row of a statement, for
// the counts, settings and metadata values that the maintenance code reads one at a
// time. Each prepares `sql`, binds `values` as prepare_bound does, reads one row at most
// and finalises the statement before it returns; the first failure is returned.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "store/database_error.h"
#include "store/sqlite.h"
#include "store/try.h"

namespace tv {

// The statement of `sql` with `values` bound, stepped to its first row, which must exist.
template <class... Values>
std::expected<Statement, DatabaseError> query_first_row(Connection& db, std::string_view sql,
                                                        const Values&... values) {
  TV_ASSIGN_OR_RETURN(auto stmt, prepare_bound(db, sql, values...));
  TV_RETURN_IF_ERROR(stmt.step_row());
  return stmt;
}

// The integer of a row that must exist (a COUNT, a MAX); no row is a failure.
template <class... Values>
std::expected<std::int64_t, DatabaseError> query_int64(Connection& db, std::string_view sql,
                                                       const Values&... values) {
  TV_ASSIGN_OR_RETURN(auto stmt, query_first_row(db, sql, values...));
  return stmt.column_int64(0);
}

// The text of a row that must exist; no row is a failure.
template <class... Values>
std::expected<std::string, DatabaseError> query_text(Connection& db, std::string_view sql,
                                                     const Values&... values) {
  TV_ASSIGN_OR_RETURN(auto stmt, query_first_row(db, sql, values...));
  return stmt.column_text(0);
}

// The text of the first row, or none when there is no row. A value that is no text (a
// NULL included) is a failure.
template <class... Values>
std::expected<std::optional<std::string>, DatabaseError> query_optional_text(Connection& db, std::string_view sql,
                                                                              const Values&... values) {
  TV_ASSIGN_OR_RETURN(auto stmt, prepare_bound(db, sql, values...));
  TV_ASSIGN_OR_RETURN(const bool has_row, stmt.step());
  if (!has_row) return std::optional<std::string>();
  TV_ASSIGN_OR_RETURN(std::string value, stmt.column_text(0));
  return std::optional<std::string>(std::move(value));
}

}  // namespace tv
