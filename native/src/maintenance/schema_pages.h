// What the program judges of a database file from its bytes alone, before SQLite ever
// opens it: whether it is an SQLite file, its header, and its schema table. A backup
// comes from outside, and SQLite, when it loads a file's schema, also loads any
// statistics table it finds there (`sqlite_stat1`, `sqlite_stat4`) and runs a query over
// it, on every connection, with no switch and no authorizer that stops it; a crafted
// statistics table (millions of rows, a generated column that is slow to compute) would
// make every open of the file cost that much. This program never runs ANALYZE, so a
// backup that holds such a table is refused here, from the pages of the schema table
// alone, before any connection is opened on the file.
//
// The reader follows the SQLite file format: the 100-byte header, the table b-tree of
// `sqlite_master` rooted at page 1 (interior and leaf table pages), overflow chains and
// the record format. It reads through the descriptor it is given (pread, never a name),
// and only page 1, the pages of that tree and their overflow chains, so its cost follows
// the size of the schema, never the number of records.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "maintenance/backup_errors.h"

namespace tv {

// Whether the file at `descriptor` begins with SQLite's own 16 bytes ("SQLite format 3"
// and a NUL); a failed read is Io. A file that does not is no SQLite database at all,
// which SQLite's open answers as a failure of the database.
std::expected<bool, BackupError> begins_as_sqlite_file(int descriptor);

// The header as the program's files have it: the file format's write and read versions
// (bytes 18 and 19) 1 (rollback journal) or 2 (WAL), the schema format (bytes 44-47, a
// 32-bit big-endian number) one of 1 to 4, and the text encoding (bytes 56-59) UTF-8 (1).
// SQLite opens a file of a higher write version read-only, so the restore could never
// write it; and it looks at the schema format's last byte only, so a file with another
// number there reads well until a schema change rewrites it. Read from `descriptor` at
// its start; a failed read is Io, a file shorter than its header not-a-backup.
std::expected<void, BackupError> require_program_header(int descriptor);

// One row of the schema table as SQLite reads it: `type`, `name`, `tbl_name` and `sql`
// as texts (none for NULL; the bytes as stored, which need not be valid UTF-8), and
// `rootpage` when it is stored as an integer (none for NULL or any other value).
struct SchemaRow {
  std::optional<std::string> type;
  std::optional<std::string> name;
  std::optional<std::string> tbl_name;
  std::optional<std::int64_t> rootpage;
  std::optional<std::string> sql;

  bool operator==(const SchemaRow&) const = default;
};

// Called with each row in turn; a failure it answers ends the reading with that failure.
using SchemaRowVisitor = std::function<std::expected<void, BackupError>(const SchemaRow&)>;

// Reads the schema table of the database file open on `descriptor` and hands `visit`
// every row, in rowid order (the order of a plain SELECT on `sqlite_master`). The file's
// length is taken from fstat on the descriptor; the descriptor's offset is not used.
//
// Fails closed with not-a-backup (Invalid) on anything a sound file cannot hold: a
// header that is not SQLite's or names a page size, reserved size, payload fractions or
// text encoding other than a UTF-8 file of SQLite's can have; a page number 0 or past the
// last whole page; a page reached twice (a cycle or a shared page); a tree deeper than
// 20 levels; a page that is not a table b-tree page; a cell pointer, cell or payload
// outside its page's usable area; a varint or record header that runs past its payload;
// an overflow chain shorter or longer than its payload; a record of fewer than five
// columns; `type`, `name`, `tbl_name` or `sql` stored as anything but text or NULL. A
// failed read is Io. Nothing is written and no lock is taken.
std::expected<void, BackupError> visit_schema_rows(int descriptor, const SchemaRowVisitor& visit);

// Refuses with not-a-backup (Invalid) a file whose schema table names a statistics
// table: any row whose `name`, `tbl_name` or `sql` holds "sqlite_stat" in any ASCII
// letter case. In `sql` anywhere, since SQLite takes a table's name from its CREATE text
// (compared ASCII case-insensitively) and an identifier has no escape that could spell
// the name otherwise. Refuses what visit_schema_rows refuses, and fails as it fails.
//
// It judges nothing else of the schema: the other checks do, through SQLite, once this
// one has passed. Call it on the descriptor of the very file that SQLite will open
// afterwards, before that open.
std::expected<void, BackupError> require_no_statistics_tables(int descriptor);

}  // namespace tv
