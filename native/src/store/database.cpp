// The database file's location, its connections and the idempotent initialisation that
// creates, migrates and seeds it before every operation.
#include "store/database.h"

#include <fcntl.h>
#include <sqlite3.h>

#include <system_error>
#include <utility>

#include "base/data_folder_source.h"
#include "base/private_files.h"
#include "store/live_file_gate.h"
#include "store/schema.h"
#include "base/utf8.h"
#include "store/try.h"

namespace tv {

namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                           SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
constexpr int kBusyTimeoutMs = 5000;

// The names of all tables of the file, SQLite's own left out, in byte order.
std::expected<std::vector<std::string>, DatabaseError> list_tables(Connection& db) {
  TV_ASSIGN_OR_RETURN(auto statement, db.prepare(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
      "ORDER BY name"));
  return collect_rows(statement, [](const Statement& row) { return row.column_text(0); });
}

// Reads what the status reads (the table list and the counts of staff_members and
// choice_options) and drops it, so that every command fails where get_database_status
// fails: a file that lost one of those tables while its migrations stay recorded is no
// store to work on. One statement, its three parts as constant subqueries.
std::expected<void, DatabaseError> read_status_tables(Connection& db) {
  TV_ASSIGN_OR_RETURN(auto statement, db.prepare(
      "SELECT (SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'), "
      "(SELECT COUNT(*) FROM staff_members), (SELECT COUNT(*) FROM choice_options)"));
  return statement.step_row();
}

// Brings the schema and the seed rows up to date inside one transaction. An up-to-date
// file is recognised by one read, without a write transaction: even an empty write
// transaction must wait at its COMMIT for every reader of the file to finish, which
// would make every command wait behind a long read (an export, say). Otherwise the
// transaction takes the write lock at once: a deferred one that has read and then must
// write fails at once beside another writer instead of waiting out the busy timeout.
std::expected<void, DatabaseError> bring_up_to_date(Connection& db) {
  // Any failure of the check (a new file has no tables yet) leaves it to the full path.
  if (auto current = is_up_to_date(db); current && *current) return {};
  TV_ASSIGN_OR_RETURN(auto transaction, Transaction::begin(db, Transaction::Mode::Immediate));
  // Any early return below leaves the transaction to its guard, which rolls it back.
  TV_RETURN_IF_ERROR(apply_migrations_and_seed(db));
  return transaction.commit();
}

std::filesystem::path database_file(const std::filesystem::path& folder) {
  return folder / kDatabaseFileName;
}

// Creates the folder when `may_create` (Io on failure), opens the live file, brings it up
// to date and hands out that same connection, holding its lease on the live file until it
// closes. The initialisation and the caller's work share the connection: a second one
// would only open the file and parse its schema again.
std::expected<Connection, DatabaseError> open_initialised(const std::filesystem::path& folder, bool may_create) {
  // Waits while a restore exchanges the file; held until the connection is closed.
  LiveFileLease lease = enter_live_file(folder);
  auto db = open_connection(database_file(folder));
  // The folder is made only when the open found none, which spares every command on an
  // existing folder the system call that would look for it. A pinned folder that went
  // away since it was checked is not made again.
  std::error_code ec;
  if (!db && may_create && !std::filesystem::is_directory(folder, ec)) {
    if (auto made = create_private_folders(AT_FDCWD, folder); !made) {
      return std::unexpected(DatabaseError::io(made.error().message()));
    }
    db = open_connection(database_file(folder));
  }
  if (!db) return db;
  TV_RETURN_IF_ERROR(hold_until_closed(*db, std::move(lease)));
  TV_RETURN_IF_ERROR(bring_up_to_date(*db));
  return db;
}

// The initialisation with the status it answers; the folder's files are reached through
// `folder.files`, the status names `folder.named`.
std::expected<DatabaseStatus, DatabaseError> database_status(const DataFolderPaths& paths, bool may_create) {
  TV_ASSIGN_OR_RETURN(auto db, open_initialised(paths.files, may_create));
  const std::filesystem::path& folder = paths.named;

  DatabaseStatus status;
  status.initialized = true;
  status.database_file_name = std::string(kDatabaseFileName);
  status.database_folder_label = std::string(kDatabaseFolderLabel);
  const std::u8string folder_text = folder.u8string();
  status.database_folder_path = replace_ill_formed_utf8(
      std::string_view(reinterpret_cast<const char*>(folder_text.data()), folder_text.size()));

  TV_ASSIGN_OR_RETURN(status.tables, list_tables(db));
  TV_ASSIGN_OR_RETURN(status.staff_count, count_table_rows(db, "staff_members"));
  TV_ASSIGN_OR_RETURN(status.choice_count, count_table_rows(db, "choice_options"));
  return status;
}

}  // namespace

std::expected<Connection, DatabaseError> open_connection(const std::filesystem::path& file) {
  TV_ASSIGN_OR_RETURN(auto db, Connection::open(file, kOpenFlags));
  TV_RETURN_IF_ERROR(db.set_busy_timeout(kBusyTimeoutMs));
  TV_RETURN_IF_ERROR(db.exec("PRAGMA foreign_keys = ON"));
  return db;
}

std::expected<DatabaseStatus, DatabaseError> initialize_database_at(
    const std::filesystem::path& folder) {
  return database_status(DataFolderPaths{folder, folder}, true);
}

std::expected<DataFolderPaths, DatabaseError> resolve_data_folder(const DataFolderSource& data) {
  auto folder = data.data_folder_paths();
  if (!folder) return std::unexpected(DatabaseError::path(std::move(folder).error()));
  return std::move(*folder);
}

std::expected<DatabaseStatus, DatabaseError> initialize_database(const DataFolderSource& data) {
  TV_ASSIGN_OR_RETURN(const DataFolderPaths folder, resolve_data_folder(data));
  return database_status(folder, !data.pinned());
}

std::expected<Connection, DatabaseError> open_database(const DataFolderSource& data) {
  TV_ASSIGN_OR_RETURN(const DataFolderPaths folder, resolve_data_folder(data));
  TV_ASSIGN_OR_RETURN(Connection db, open_initialised(folder.files, !data.pinned()));
  TV_RETURN_IF_ERROR(read_status_tables(db));
  return db;
}

std::expected<std::int64_t, DatabaseError> count_table_rows(Connection& db,
                                                            std::string_view table) {
  // The name is pasted into the SQL: only fixed table names of the program come here.
  std::string sql = "SELECT COUNT(*) FROM ";
  sql += table;
  return query_int64(db, sql);
}

std::expected<std::string, DatabaseError> get_local_time_text(Connection& db) {
  return query_text(db, "SELECT strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')");
}

}  // namespace tv
