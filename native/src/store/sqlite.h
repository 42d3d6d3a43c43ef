// A thin RAII wrapper over the SQLite C API: a connection that closes itself, a prepared
// statement that finalises itself, and a transaction guard that never leaves a
// transaction open. Every failure comes back as a DatabaseError of kind Sqlite whose
// detail is SQLite's own message; nothing here throws.
//
// A connection and everything made from it belong to the thread that opened it (the
// connections of this program are opened without SQLite's per-connection mutex).
//
// The query helpers built on these handles (store/sqlite_queries.h: binding a row of
// values, one-value queries, rows collected) come with this header, since nearly every
// user of a connection runs its SQL through them.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "store/database_error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tv {

class Statement;

// An open database connection. Move-only; destroying it closes it (an open transaction
// is then discarded by SQLite).
class Connection {
 public:
  // Opens `file` with the given SQLITE_OPEN_* flags. The name is handed to SQLite as
  // UTF-8; a name with a NUL character is refused. Every connection runs with SQLite's
  // defensive setting on (no writable schema, no direct writes to shadow tables or
  // database pages) and the schema untrusted (a function or virtual table not marked
  // harmless cannot run from inside the schema), since any file may have come from
  // outside; a connection that refuses either is closed and the open fails. Nothing else
  // is set. A path through a
  // descriptor ("/proc/self/fd/N/...") is used as it is: the file and its journals are
  // reached through that descriptor (store/descriptor_path_vfs.h); where that VFS could
  // not be set up, such a path fails to open, never opened by the name it leads to.
  static std::expected<Connection, DatabaseError> open(const std::filesystem::path& file,
                                                       int flags);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Sets the connection's busy timeout: a statement that meets another connection's lock
  // retries for up to `milliseconds` before it fails with SQLITE_BUSY.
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

  // Each binds one value to parameter `index`; a text is copied by SQLite.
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

}  // namespace tv

#include "store/sqlite_queries.h"  // IWYU pragma: export
