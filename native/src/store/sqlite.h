// A thin RAII wrapper over the SQLite C API: a connection that closes itself, a prepared
// statement that finalises itself, and a transaction guard that never leaves a
// transaction open. Every failure comes back as a DatabaseError of kind Sqlite whose
// detail is SQLite's own message; nothing here throws.
//
// A connection and everything made from it belong to the thread that opened it (the
// connections of this program are opened without SQLite's per-connection mutex).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "store/database_error.h"
#include "store/try.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tv {

class Statement;

// An open database connection. Move-only; destroying it closes it (an open transaction
// is then discarded by SQLite).
class Connection {
 public:
  // Opens `file` with the given SQLITE_OPEN_* flags. The name is handed to SQLite as
  // UTF-8; a name with a NUL character is refused. Nothing else is set. A path through a
  // descriptor ("/proc/self/fd/N/...") is used as it is: the file and its journals are
  // reached through that descriptor.
  static std::expected<Connection, DatabaseError> open(const std::filesystem::path& file,
                                                       int flags);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Makes a statement that meets a lock retry for up to `milliseconds`.
  std::expected<void, DatabaseError> set_busy_timeout(int milliseconds);

  // Compiles one SQL statement. Text after the first statement is refused, so a batch
  // can never slip through where one statement is meant; use exec for batches.
  std::expected<Statement, DatabaseError> prepare(std::string_view sql);

  // Runs every statement of a batch in order, ignoring the rows they return; stops at
  // the first failure. For fixed program text only: it binds no parameters.
  std::expected<void, DatabaseError> exec(std::string_view sql);

  // True when no transaction is open on this connection.
  bool autocommit() const;

  // Rows changed by the most recent INSERT, UPDATE or DELETE.
  std::int64_t changes() const;

  // Row id of the most recent successful INSERT on this connection.
  std::int64_t last_insert_rowid() const;

  // The failure SQLite reports for the last call on this connection.
  DatabaseError last_error() const;

  // The underlying handle, for the rare call this wrapper does not cover.
  sqlite3* handle() const { return db_; }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

// One prepared statement. Move-only; destroying it finalises it. Parameters are
// numbered from 1, result columns from 0 (SQLite's own numbering).
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  std::expected<void, DatabaseError> bind_int64(int index, std::int64_t value);
  std::expected<void, DatabaseError> bind_text(int index, std::string_view value);
  std::expected<void, DatabaseError> bind_null(int index);
  // Binds the value, or NULL when there is none.
  std::expected<void, DatabaseError> bind_optional_int64(int index,
                                                          const std::optional<std::int64_t>& value);
  std::expected<void, DatabaseError> bind_optional_text(int index,
                                                         const std::optional<std::string>& value);

  // Advances the statement: true when a row is ready to be read, false when done.
  std::expected<bool, DatabaseError> step();

  // Advances to a row that must exist; "no row" is a failure.
  std::expected<void, DatabaseError> step_row();

  // Steps until the statement is done, ignoring any rows (for INSERT, UPDATE and the like).
  std::expected<void, DatabaseError> run();

  // Readers of the current row. Each checks the value's storage class and fails on any
  // other (a NULL included, except for the optional readers, which map NULL to nullopt).
  std::expected<std::int64_t, DatabaseError> column_int64(int column) const;
  std::expected<std::string, DatabaseError> column_text(int column) const;
  // The same text as a view into SQLite's own buffer, valid until the next step, reset or
  // read of another type from this column; for rows read one after another into fields
  // that keep their capacity.
  std::expected<std::string_view, DatabaseError> column_text_view(int column) const;
  std::expected<std::optional<std::int64_t>, DatabaseError> column_optional_int64(int column) const;
  std::expected<std::optional<std::string>, DatabaseError> column_optional_text(int column) const;
  // True when the column of the current row holds NULL.
  bool column_is_null(int column) const;

  // Makes the statement ready to run again; its bindings stay. A failure of the last
  // step was already returned by step() and is not repeated here.
  void reset();

 private:
  friend class Connection;
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  DatabaseError error() const;
  std::expected<void, DatabaseError> check_bind(int rc) const;
  std::expected<int, DatabaseError> column_type(int column) const;
  sqlite3_stmt* stmt_ = nullptr;
};

// A transaction guard. begin() opens the transaction; commit() ends it. When the guard
// is destroyed, or rollback() is called, while the transaction is still open (as after
// any failed step), ROLLBACK runs if the connection is still inside a transaction, and
// its own failure is ignored. A failed COMMIT is followed by the same ROLLBACK and its
// failure is returned. The guard must end before its connection is closed.
class Transaction {
 public:
  enum class Mode {
    Deferred,   // BEGIN DEFERRED: locks are taken by the first read and write
    Immediate,  // BEGIN IMMEDIATE: the write lock is taken at once
  };

  static std::expected<Transaction, DatabaseError> begin(Connection& db, Mode mode);

  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  // COMMIT. On failure the transaction is rolled back as above and the COMMIT's
  // failure returned. Either way the guard is finished afterwards.
  std::expected<void, DatabaseError> commit();

  // Ends the transaction without keeping its changes (a no-op once finished).
  void rollback();

 private:
  explicit Transaction(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;  // null once finished
};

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
