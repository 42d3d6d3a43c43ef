// The SQLite wrapper: handles that clean up after themselves, failures turned into
// DatabaseError values carrying SQLite's message.
#include "store/sqlite.h"

#include <sqlite3.h>

#include <cerrno>

#include <string>
#include <string_view>
#include <utility>

#include "store/descriptor_path_vfs.h"
#include "store/try.h"

namespace tv {

namespace {

// SQLite's message for the last failure on `db`, with the extended result code. A
// lack of space is SQLITE_FULL, or a write error whose system call found the disk or
// the quota full (SQLite tells only ENOSPC as SQLITE_FULL).
DatabaseError sqlite_error(sqlite3* db) {
  // Reached through Statement::error() on a moved-from statement, since sqlite3_db_handle gives
  // null for a null statement.
  if (db == nullptr) return DatabaseError::sqlite("no database connection");
  // Code and message describe the most recent call on the connection, so this must run before
  // anything else uses that connection.
  const int code = sqlite3_extended_errcode(db);
  std::string detail = sqlite3_errmsg(db);
  detail += " (code ";
  detail += std::to_string(code);
  detail += ")";
  DatabaseError error = DatabaseError::sqlite(std::move(detail));
  const int system = sqlite3_system_errno(db);
  // The low byte of an extended code is its primary code: SQLITE_IOERR_WRITE is 778, and 778 &
  // 0xff is 10, SQLITE_IOERR.
  const int primary = code & 0xff;
  error.no_space = primary == SQLITE_FULL || (primary == SQLITE_IOERR && (system == ENOSPC || system == EDQUOT));
  // True for failures of storage, file access or memory; a constraint, a busy lock or a corrupt
  // database leaves it false.
  error.outside_the_content = primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_NOMEM ||
                              primary == SQLITE_FULL;
  return error;
}

// True when only separators remain: whitespace and semicolons.
bool only_separators(const char* begin, const char* end) {
  // Comments do not count as separators: after "SELECT 1;" a tail of " ; " passes, while " --
  // note" makes prepare refuse the text.
  for (const char* p = begin; p < end; ++p) {
    const char c = *p;
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != ';') {
      return false;
    }
  }
  return true;
}

// SQLITE_NULL is the one storage class without its own case, and falls to the default.
const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "integer";
    case SQLITE_FLOAT: return "real";
    case SQLITE_TEXT: return "text";
    case SQLITE_BLOB: return "blob";
    default: return "null";
  }
}

// A NULL in column 2 read as an integer gives "column 2 holds null, expected integer".
DatabaseError type_mismatch(int column, int found, const char* wanted) {
  return DatabaseError::sqlite("column " + std::to_string(column) + " holds " +
                               type_name(found) + ", expected " + wanted);
}

}  // namespace

// ---- Connection ----

std::expected<Connection, DatabaseError> Connection::open(const std::filesystem::path& file,
                                                          int flags) {
  const std::u8string name = file.u8string();
  // SQLite takes a C string and would stop at the NUL, so "a.db", a NUL and "x" would open "a.db"
  // instead of the name given.
  if (name.find(u8'\0') != std::u8string::npos) {
    return std::unexpected(DatabaseError::sqlite("file name contains a NUL character"));
  }
  // A file held by its descriptor is opened through it or not at all: the default VFS
  // would follow the link to the name it leads to, which another may have swapped.
  const char* vfs = descriptor_path_vfs_name();
  // Points into `name`, which therefore has to stay alive and unchanged until the open call is
  // done.
  const char* text = reinterpret_cast<const char*>(name.c_str());
  if (vfs == nullptr && is_descriptor_path(text)) {
    return std::unexpected(DatabaseError::sqlite("a path through a descriptor cannot be opened without its VFS"));
  }
  sqlite3* db = nullptr;
  // A null vfs selects SQLite's default one, which the check above allows only for ordinary paths.
  const int rc = sqlite3_open_v2(text, &db, flags, vfs);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed. It
    // is null only when SQLite could not allocate it, and then the text comes from rc alone. The
    // error is built before the close because it reads from the handle.
    DatabaseError error = db != nullptr ? sqlite_error(db)
                                        : DatabaseError::sqlite(sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return std::unexpected(std::move(error));
  }
  // From here the Connection owns the handle, so the early return in the loop below closes it.
  Connection connection(db);
  // A file of this program may have come from outside (a restored backup becomes the
  // live file), so no connection trusts its schema: SQLite's advice for such files.
  for (const auto& [option, value] : {std::pair{SQLITE_DBCONFIG_DEFENSIVE, 1}, std::pair{SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0}}) {
    // SQLite writes the setting now in force into `applied`. Starting at -1, which matches neither
    // wanted value, means a value that was never written back also counts as a refusal.
    int applied = -1;
    if (sqlite3_db_config(db, option, value, &applied) != SQLITE_OK || applied != value) {
      return std::unexpected(DatabaseError::sqlite("the connection refused a safety setting"));
    }
  }
  return connection;
}

// The source is left with null, and closing null does nothing, so the handle is closed once.
Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  // Without this check, assigning a connection to itself would close its handle and then keep the
  // dangling pointer.
  if (this != &other) {
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

// close_v2: should a statement outlive its connection, SQLite closes once it is finalised.
Connection::~Connection() { sqlite3_close_v2(db_); }

std::expected<void, DatabaseError> Connection::set_busy_timeout(int milliseconds) {
  if (sqlite3_busy_timeout(db_, milliseconds) != SQLITE_OK) return std::unexpected(sqlite_error(db_));
  return {};
}

std::expected<Statement, DatabaseError> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  // The length is passed explicitly because a string_view need not end in a NUL. `tail` comes back
  // pointing into `sql`, which lets the check below compare it with the end of the view.
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return std::unexpected(sqlite_error(db_));
  }
  // SQLite reports success with a null statement when the text holds only whitespace, comments or
  // semicolons.
  if (stmt == nullptr) return std::unexpected(DatabaseError::sqlite("empty SQL statement"));
  // Taken into ownership before the tail is checked, so a refused text still has its first
  // statement finalised.
  Statement statement(stmt);
  if (!only_separators(tail, sql.data() + sql.size())) {
    return std::unexpected(DatabaseError::sqlite("more than one SQL statement given"));
  }
  return statement;
}

// Each statement is compiled only after the previous one has run, so a batch can create a table
// and then fill it. No transaction is opened here: when the third statement fails, the first two
// stay applied unless the caller began a transaction around the batch.
std::expected<void, DatabaseError> Connection::exec(std::string_view sql) {
  const char* next = sql.data();
  const char* const end = sql.data() + sql.size();
  while (next < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, next, static_cast<int>(end - next), &raw, &tail) != SQLITE_OK) {
      sqlite3_finalize(raw);
      return std::unexpected(sqlite_error(db_));
    }
    // Moves on before the null check, so a stretch without a statement is skipped rather than
    // compiled again forever.
    next = tail;
    if (raw == nullptr) continue;  // only whitespace or a comment was left
    Statement statement(raw);
    TV_RETURN_IF_ERROR(statement.run());
  }
  return {};
}

bool Connection::autocommit() const { return sqlite3_get_autocommit(db_) != 0; }

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

DatabaseError Connection::last_error() const { return sqlite_error(db_); }

// ---- Statement ----

Statement::Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// Reads the connection's last failure, not one stored in the statement, so it has to be called
// right after the failing call.
DatabaseError Statement::error() const { return sqlite_error(sqlite3_db_handle(stmt_)); }

std::expected<void, DatabaseError> Statement::check_bind(int rc) const {
  if (rc != SQLITE_OK) return std::unexpected(error());
  return {};
}

// SQLite refuses to bind while a statement is partway through its rows; call reset() before
// binding new values for another run.
std::expected<void, DatabaseError> Statement::bind_int64(int index, std::int64_t value) {
  return check_bind(sqlite3_bind_int64(stmt_, index, value));
}

std::expected<void, DatabaseError> Statement::bind_text(int index, std::string_view value) {
  // A view may point at nothing; SQLite reads an empty text from any non-null pointer.
  const char* data = value.data() != nullptr ? value.data() : "";
  // With a null pointer SQLite would bind NULL instead of an empty text, and a later column_text
  // would then fail on the type.
  return check_bind(sqlite3_bind_text64(stmt_, index, data, value.size(), SQLITE_TRANSIENT,
                                        SQLITE_UTF8));
}

std::expected<void, DatabaseError> Statement::bind_null(int index) {
  return check_bind(sqlite3_bind_null(stmt_, index));
}

std::expected<void, DatabaseError> Statement::bind_optional_int64(
    int index, const std::optional<std::int64_t>& value) {
  return value ? bind_int64(index, *value) : bind_null(index);
}

std::expected<void, DatabaseError> Statement::bind_optional_text(
    int index, const std::optional<std::string>& value) {
  return value ? bind_text(index, *value) : bind_null(index);
}

std::expected<bool, DatabaseError> Statement::step() {
  // After SQLITE_DONE, another step starts the statement again from the beginning, so callers must
  // stop at the first false, as run() and collect_rows do.
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(error());
}

std::expected<void, DatabaseError> Statement::step_row() {
  TV_ASSIGN_OR_RETURN(const bool has_row, step());
  if (!has_row) return std::unexpected(DatabaseError::sqlite("query returned no row"));
  return {};
}

std::expected<void, DatabaseError> Statement::run() {
  for (;;) {
    TV_ASSIGN_OR_RETURN(const bool has_row, step());
    if (!has_row) return {};
  }
}

std::expected<int, DatabaseError> Statement::column_type(int column) const {
  // sqlite3_data_count is 0 when no row is current, as before the first step or after the last
  // row, so every column is refused then. SQLite leaves the result of reading an out-of-range
  // column undefined, hence the check before the type is asked for.
  if (column < 0 || column >= sqlite3_data_count(stmt_)) {
    return std::unexpected(
        DatabaseError::sqlite("column " + std::to_string(column) + " is not in the current row"));
  }
  return sqlite3_column_type(stmt_, column);
}

std::expected<std::int64_t, DatabaseError> Statement::column_int64(int column) const {
  TV_ASSIGN_OR_RETURN(const int type, column_type(column));
  // SQLite would otherwise convert silently: the text "12abc" would read as 12, and NULL as 0.
  if (type != SQLITE_INTEGER) return std::unexpected(type_mismatch(column, type, "integer"));
  return sqlite3_column_int64(stmt_, column);
}

std::expected<std::string_view, DatabaseError> Statement::column_text_view(int column) const {
  TV_ASSIGN_OR_RETURN(const int type, column_type(column));
  if (type != SQLITE_TEXT) return std::unexpected(type_mismatch(column, type, "text"));
  // The text is fetched before its size because fetching may convert it to UTF-8, and the byte
  // count must describe the converted form. The size also keeps any NUL characters inside the
  // text.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  if (text == nullptr) return std::unexpected(error());  // out of memory while converting
  return std::string_view(text, static_cast<std::size_t>(size));
}

std::expected<std::string, DatabaseError> Statement::column_text(int column) const {
  TV_ASSIGN_OR_RETURN(const std::string_view text, column_text_view(column));
  return std::string(text);
}

std::expected<std::optional<std::int64_t>, DatabaseError> Statement::column_optional_int64(
    int column) const {
  // A column outside the current row does not count as NULL, so it goes on to column_int64, which
  // returns the error instead of an empty value.
  if (column_is_null(column)) return std::optional<std::int64_t>{};
  TV_ASSIGN_OR_RETURN(const std::int64_t value, column_int64(column));
  return std::optional<std::int64_t>(value);
}

std::expected<std::optional<std::string>, DatabaseError> Statement::column_optional_text(
    int column) const {
  if (column_is_null(column)) return std::optional<std::string>{};
  TV_ASSIGN_OR_RETURN(std::string value, column_text(column));
  return std::optional<std::string>(std::move(value));
}

bool Statement::column_is_null(int column) const {
  // A failed type lookup answers false, so false does not prove that the column holds a value.
  auto type = column_type(column);
  return type && *type == SQLITE_NULL;
}

void Statement::reset() { sqlite3_reset(stmt_); }

// ---- Transaction ----

std::expected<Transaction, DatabaseError> Transaction::begin(Connection& db, Mode mode) {
  const char* sql = mode == Mode::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED";
  // SQLite refuses BEGIN inside an open transaction. The failure returns before a guard exists, so
  // the outer transaction is not rolled back by it.
  TV_RETURN_IF_ERROR(db.exec(sql));
  return Transaction(db.handle());
}

// Clearing the source keeps its destructor from rolling back the transaction that the new guard
// now holds.
Transaction::Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Transaction::~Transaction() { rollback(); }

std::expected<void, DatabaseError> Transaction::commit() {
  if (db_ == nullptr) return std::unexpected(DatabaseError::sqlite("transaction already ended"));
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    // Captured before the rollback, whose own call would replace the COMMIT's code and message on
    // the connection.
    DatabaseError error = sqlite_error(db_);
    rollback();  // a failed COMMIT (busy, deferred constraint) can leave the transaction open
    return std::unexpected(std::move(error));
  }
  // Marks the guard as finished, so its destructor cannot roll back a later transaction begun on
  // the same connection.
  db_ = nullptr;
  return {};
}

void Transaction::rollback() {
  if (db_ == nullptr) return;
  // SQLite may have ended the transaction itself after some failures; then there is
  // nothing to roll back.
  if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  // Cleared whether or not ROLLBACK succeeded, so a second rollback() does nothing and commit()
  // reports that the transaction has ended.
  db_ = nullptr;
}

}  // namespace tv
