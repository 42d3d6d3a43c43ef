// The database file: where it lies, how a connection to it is opened, and the
// idempotent initialisation that creates, migrates and seeds it. Every operation of the
// record store takes its connection from open_database and closes it before it returns.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/data_folder_source.h"
#include "store/database_error.h"
#include "store/sqlite.h"
#include "store/try.h"

namespace tv {

inline constexpr std::string_view kDatabaseFileName = "torva_nelis_quamo.sqlite3";
inline constexpr std::string_view kDatabaseFolderLabel = "アプリ専用データフォルダ";

// The result of a successful initialisation.
struct DatabaseStatus {
  bool initialized = true;
  std::string database_file_name;
  std::string database_folder_label;
  std::string database_folder_path;  // invalid UTF-8 replaced by U+FFFD
  std::vector<std::string> tables;   // SQLite's own tables left out, in byte order
  std::int64_t staff_count = 0;
  std::int64_t choice_count = 0;
};

// Opens a connection with the settings every live connection uses (read-write, create,
// URI names, no per-connection mutex, extended codes, busy timeout 5000 ms, foreign keys on).
std::expected<Connection, DatabaseError> open_connection(const std::filesystem::path& file);

// Creates the folder (Io on failure), opens the file and brings schema and seed rows up
// to date inside one transaction that takes the write lock at its start (waiting up to
// the busy timeout); any failure rolls all of it back. Writes nothing when the file is
// already up to date: one read tells. Its own connection is closed before it returns.
std::expected<DatabaseStatus, DatabaseError> initialize_database_at(const std::filesystem::path& folder);

// The data folder as the platform names it, with the path through which its files are
// reached (see DataFolderSource); Path when it cannot name one or a pinned folder is no
// longer where it was found.
std::expected<DataFolderPaths, DatabaseError> resolve_data_folder(const DataFolderSource& data);

// Resolves the data folder (Path on failure) and initialises it. A pinned data folder
// (see DataFolderSource) is never created here: it exists once it was checked, and one
// that went away meanwhile gives Sqlite instead of being made again.
std::expected<DatabaseStatus, DatabaseError> initialize_database(const DataFolderSource& data);

// Resolves the data folder (Path on failure), initialises it as initialize_database does,
// and hands out the connection the initialisation used, with no transaction open.
// One connection per command: nothing outside can tell it from a fresh one.
// It reads what the status reads (the table list, the counts of staff_members and
// choice_options) and fails where the status fails, so no command works on a file that
// lost one of those tables.
std::expected<Connection, DatabaseError> open_database(const DataFolderSource& data);

// Opens the store as open_database does and answers `work(db)` (a std::expected of any
// family); a failure to open comes back as that family's Database case. The connection
// is closed before it returns.
template <class Work>
std::invoke_result_t<Work&, Connection&> with_database(const DataFolderSource& data, Work&& work) {
  TV_ASSIGN_OR_RETURN(Connection db, open_database(data));
  return work(db);
}

// "SELECT COUNT(*) FROM {table}". The name is put into the SQL text unchanged, so only
// fixed table names of the program may be passed, never outside input.
std::expected<std::int64_t, DatabaseError> count_table_rows(Connection& db, std::string_view table);

// Local date and time as YYYY-MM-DD HH:MM:SS, computed by SQLite on the caller's connection.
std::expected<std::string, DatabaseError> get_local_time_text(Connection& db);

}  // namespace tv
