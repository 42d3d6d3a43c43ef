// How the backup code opens SQLite files. A backup file comes from outside and may have
// been crafted, and a restored one becomes the live database; like every connection of
// the program (store/sqlite.h) these run with SQLite's defensive setting on and the
// schema untrusted. Connections to the live file itself hold the live-file gate for as
// long as they are open.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "store/database_error.h"
#include "store/sqlite.h"

namespace tv {

// Read-write and create, URI names, no per-connection mutex: the flags of the record store.
int backup_read_write_flags();

// Opens `file` with `flags` and the busy timeout of 5000 ms. No pragma is run.
std::expected<Connection, DatabaseError> open_guarded_file(const std::filesystem::path& file, int flags);

// Opens `file` for reading only (no create flag), guarded as above, and as an immutable
// file: SQLite then reads the main file alone, exactly the bytes a copy of it holds. It
// neither applies nor even looks at a journal or "-wal" file beside it, takes no lock,
// and creates nothing beside it (no "-shm", no "-wal"), so the user's file and its folder
// stay as they were. The path goes to SQLite as a "file:" name of our own making, every
// byte that could mean something in it percent-encoded.
std::expected<Connection, DatabaseError> open_file_read_only(const std::filesystem::path& file);

// Opens the live database file of `folder` directly, without the initialisation, with the
// read-write flags, guarded as above and with foreign keys on; the connection holds the
// live-file gate until it is closed, so it waits while a restore exchanges the file.
std::expected<Connection, DatabaseError> open_live_file(const std::filesystem::path& folder);

}  // namespace tv
