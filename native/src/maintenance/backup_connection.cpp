// Guarded connections of the backup code (see backup_connection.h).
#include "maintenance/backup_connection.h"
#include "maintenance/backup_connection_internal.h"

#include <sqlite3.h>

#include <utility>

#include "store/database.h"
#include "store/live_file_gate.h"
#include "store/try.h"

namespace tv {
namespace {

// Opens SQLite files for the backup code. Both the read-only and the live opener go through
// open_guarded_file for the open and the busy timeout; the first hands it an immutable "file:"
// name, the second takes a gate lease beforehand and ties it to the finished connection.
constexpr int kBusyTimeoutMs = 5000;

}  // namespace

// NOMUTEX means that one connection must not be used by two threads at once.
int backup_read_write_flags() {
  return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX |
         SQLITE_OPEN_EXRESCODE;
}

std::expected<Connection, DatabaseError> open_guarded_file(const std::filesystem::path& file, int flags) {
  TV_ASSIGN_OR_RETURN(auto db, Connection::open(file, flags));
  TV_RETURN_IF_ERROR(db.set_busy_timeout(kBusyTimeoutMs));
  return db;
}

std::string immutable_file_uri(const std::filesystem::path& file) {
  constexpr char kHex[] = "0123456789ABCDEF";
  // An absolute path gets an empty authority, so that one beginning with "//" is never
  // read as a host name.
  std::string uri = file.is_absolute() ? "file://" : "file:";
  for (const char c : file.native()) {
    // Where char is signed, a byte such as 0xE6 would be negative and index outside kHex.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                       byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
    if (plain) {
      uri += c;
    } else {
      uri += '%';
      // High four bits first, then the low four: a blank, 0x20, becomes "%20".
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0x0F];
    }
  }
  // Appended after the loop, which would have turned "?" and "=" into "%3F" and "%3D".
  uri += "?immutable=1";
  return uri;
}

std::expected<Connection, DatabaseError> open_file_read_only(const std::filesystem::path& file) {
  // The encoder would write a NUL as "%00", where SQLite ignores the rest of the path and could
  // open another file.
  if (file.native().find('\0') != std::string::npos) {
    return std::unexpected(DatabaseError::sqlite("file name contains a NUL character"));
  }
  return open_guarded_file(immutable_file_uri(file), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_EXRESCODE);
}

std::expected<Connection, DatabaseError> open_live_file(const std::filesystem::path& folder) {
  // Taken before the open, so that the file cannot be exchanged between the two steps.
  LiveFileLease lease = enter_live_file(folder);
  TV_ASSIGN_OR_RETURN(auto db, open_guarded_file(folder / kDatabaseFileName, backup_read_write_flags()));
  TV_RETURN_IF_ERROR(hold_until_closed(db, std::move(lease)));
  // SQLite keeps this setting per connection, so each new one has to ask for it.
  TV_RETURN_IF_ERROR(db.exec("PRAGMA foreign_keys = ON"));
  return db;
}

}  // namespace tv
