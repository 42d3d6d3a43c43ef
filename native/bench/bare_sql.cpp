// The bare-SQL floors of the commands (see bare_sql.h).
#include "bare_sql.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/version.h"
#include "store/audit_log.h"
#include "store/audit_log_queries.h"
#include "store/choices.h"
#include "store/csv_export.h"
#include "store/staff.h"
#include "store/support_record_input.h"
#include "store/support_records.h"
#include "store/users.h"

namespace tv::bench {
namespace {

// Runs the SQL of the record commands on one open SQLite connection and hands back row counts,
// ids, timestamps or error texts. Each writing function passes a lambda to in_transaction, which
// commits when the lambda succeeds and rolls back when it returns an error. Inside the lambda,
// query() prepares, binds, steps and finalises one statement per call, and values needed by later
// steps come out through first_row(), last_insert_rowid() and changes(). Those three reflect
// earlier calls on the same connection, so they have to be read before a later statement replaces
// them. query_to_csv_file() shares prepare() but streams its rows to a file.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX |
                           SQLITE_OPEN_EXRESCODE;

// An empty field is bound as NULL, not as an empty text; record_binds uses this for the fields a
// record may leave blank.
BareValue optional_text(const std::string& text) {
  if (text.empty()) return nullptr;
  return text;
}

std::string error_text(sqlite3* db, std::string_view what) {
  return std::string(what) + ": " + sqlite3_errmsg(db);
}

// The three labels, the staff name (or the stored one) and the user check, in the order
// the store runs them; the labels are left in `labels`.
std::expected<void, std::string> look_up(BareConnection& db, const BareRecord& r, std::vector<std::string>& labels) {
  // The pairs point at the record's own strings instead of copying them. Their order fixes the
  // meaning of the result: labels[0] is attendance, labels[1] condition and labels[2] mood, which
  // is how record_binds reads them.
  const std::pair<const char*, const std::string*> codes[] = {
      {"attendance", &r.attendance_code}, {"condition", &r.condition_code}, {"mood", &r.mood_code}};
  labels.clear();
  for (const auto& [category, code] : codes) {
    auto rows = db.query(kSelectActiveChoiceLabelSql, {std::string(category), *code}, true);
    if (!rows) return std::unexpected(rows.error());
    // Zero rows is an error of its own, because query() succeeds on an empty result and leaves
    // first_row() empty, so reading element 0 below would be out of range.
    if (*rows == 0) return std::unexpected("no label");
    labels.push_back(db.first_row()[0]);
  }
  return {};
}

// ?1 to ?19 of the record's INSERT and UPDATE, room left for the statement's own tail.
std::vector<BareValue> record_binds(const BareRecord& r, const std::vector<std::string>& labels,
                                    const std::string& staff_name) {
  std::vector<BareValue> binds;
  // Nineteen values are added here; an INSERT appends one more (?20) and an UPDATE two (?20 and
  // ?21), so 21 places avoid a reallocation in either case.
  binds.reserve(21);
  // The position in this list is the parameter number: user_id becomes ?1 and duplicate_key ?19.
  // Swapping two entries would still bind without an error but store values in the wrong columns.
  // The explicit BareValue wrappers give the braced list a single element type, which the
  // range-for needs.
  for (BareValue value : {BareValue(r.user_id), BareValue(r.record_date), BareValue(r.attendance_code),
                          BareValue(labels[0]), optional_text(r.start_time), optional_text(r.end_time),
                          optional_text(r.work_content), BareValue(r.condition_code), BareValue(labels[1]),
                          BareValue(r.mood_code), BareValue(labels[2]), optional_text(r.person_words),
                          optional_text(r.achievements), optional_text(r.difficulties),
                          optional_text(r.staff_support), optional_text(r.next_note), BareValue(r.staff_id),
                          BareValue(staff_name), BareValue(r.duplicate_key)}) {
    binds.push_back(std::move(value));
  }
  return binds;
}

// Runs `work` between BEGIN IMMEDIATE and COMMIT; a failure rolls back.
template <class Work>
auto in_transaction(BareConnection& db, Work work) -> decltype(work()) {
  // IMMEDIATE takes the write lock at the start, so the look-ups and the writes that rest on them
  // see no other writer in between. Waiting for that lock is bounded by the busy timeout set in
  // open().
  if (auto begun = db.exec("BEGIN IMMEDIATE"); !begun) return std::unexpected(begun.error());
  auto result = work();
  if (!result) {
    (void)db.exec("ROLLBACK");
    return result;
  }
  // A COMMIT that fails, for example because the database is busy, can leave the transaction open;
  // without the ROLLBACK the next BEGIN on this connection would be refused.
  if (auto committed = db.exec("COMMIT"); !committed) {
    (void)db.exec("ROLLBACK");
    return std::unexpected(committed.error());
  }
  return result;
}

}  // namespace

// A const object at namespace scope is private to its source file unless declared extern first, so
// the declarations in the header are what let other files link to these strings.
const std::string kGetRecordSql(kSelectActiveSupportRecordSql);
const std::string kListRecordsSql(kListSupportRecordsSql);
const std::string kCountRecordsSql(kCountSupportRecordsForExportSql);
const std::string kExportRecordsSql(kExportSupportRecordsSql);
const std::string kDuplicateSql(kSelectDuplicateSupportRecordsSql);
const std::string kAuditListSql(kListAuditLogsSql);
// The line has seventeen names, and query_to_csv_file does not compare them with the statement it
// runs, so a statement passed to it must return its columns in this same order. The CR LF belongs
// to the text.
const std::string_view kCsvHeaderLine =
    "\xEF\xBB\xBF記録日,利用者コード,表示名,出席区分,開始時刻,終了時刻,作業内容,体調,気分,本人の発言,"
    "できたこと,困難だったこと,職員が行った支援,次回への申し送り,記録職員名,登録日時,更新日時\r\n";

std::expected<BareConnection, std::string> BareConnection::open(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  // The flags create a missing file, accept URI file names and ask for extended result codes. With
  // no mutex on the connection, two threads must not use it at the same time.
  if (sqlite3_open_v2(file.c_str(), &db, kOpenFlags, nullptr) != SQLITE_OK) {
    // SQLite usually returns a handle even when opening fails. The message belongs to that handle,
    // so it is copied before the handle is closed; closing a null handle does nothing.
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return std::unexpected("open: " + message);
  }
  // From here the object owns the handle, so the early return below closes it through the
  // destructor.
  BareConnection connection(db);
  sqlite3_busy_timeout(db, 5000);
  if (auto fk = connection.exec("PRAGMA foreign_keys = ON"); !fk) return std::unexpected(fk.error());
  return connection;
}

// The source is left with a null handle, so its destructor closes nothing and the connection is
// closed once, by the object that now holds it.
BareConnection::BareConnection(BareConnection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      first_row_(std::move(other.first_row_)),
      checksum_(other.checksum_) {}

BareConnection::~BareConnection() { sqlite3_close(db_); }

// Compiles the text and binds the values from ?1 upwards. On success the caller owns the statement
// and must finalise it; on a bind error it is finalised here. The length is passed explicitly, so
// the text needs no terminating zero.
std::expected<sqlite3_stmt*, std::string> BareConnection::prepare(std::string_view sql,
                                                                  const std::vector<BareValue>& binds) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
    return std::unexpected(error_text(db_, "prepare"));
  }
  int index = 0;
  for (const BareValue& value : binds) {
    ++index;
    int rc = SQLITE_OK;
    switch (value.kind) {
      case BareValue::Kind::Integer: rc = sqlite3_bind_int64(stmt, index, value.integer); break;
      case BareValue::Kind::Text:
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text. The vector of
        // values must therefore stay alive and unchanged until the statement is finalised, which
        // both callers do within their own call.
        rc = sqlite3_bind_text(stmt, index, value.text.data(), static_cast<int>(value.text.size()), SQLITE_STATIC);
        break;
      case BareValue::Kind::Null: rc = sqlite3_bind_null(stmt, index); break;
    }
    if (rc != SQLITE_OK) {
      sqlite3_finalize(stmt);
      return std::unexpected(error_text(db_, "bind"));
    }
  }
  return stmt;
}

std::expected<std::int64_t, std::string> BareConnection::query(std::string_view sql,
                                                               const std::vector<BareValue>& binds,
                                                               bool keep_first_row) {
  auto prepared = prepare(sql, binds);
  if (!prepared) return std::unexpected(prepared.error());
  sqlite3_stmt* stmt = *prepared;
  // The kept row is dropped only when a new one is asked for, so a query without the flag leaves
  // the earlier first_row() readable. If the new query finds nothing, first_row() stays empty.
  if (keep_first_row) first_row_.clear();
  std::int64_t rows = 0;
  const int columns = sqlite3_column_count(stmt);
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    for (int column = 0; column < columns; ++column) {
      if (sqlite3_column_type(stmt, column) == SQLITE_INTEGER) {
        checksum_ += static_cast<std::uint64_t>(sqlite3_column_int64(stmt, column));
        if (keep_first_row && rows == 0) first_row_.push_back(std::to_string(sqlite3_column_int64(stmt, column)));
      } else {
        // The text is fetched before its length, so that the byte count is that of the UTF-8 form
        // just returned. A NULL gives a null pointer and zero bytes.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        const int bytes = sqlite3_column_bytes(stmt, column);
        // Adds the length and the first byte: abc adds 3 + 97 = 100, while a NULL or an empty text
        // adds 0. Reading one byte makes the program touch the text itself.
        checksum_ += static_cast<std::uint64_t>(bytes) + (bytes > 0 ? static_cast<unsigned char>(text[0]) : 0u);
        if (keep_first_row && rows == 0) first_row_.emplace_back(text ? text : "", static_cast<std::size_t>(bytes));
      }
    }
    ++rows;
  }
  sqlite3_finalize(stmt);
  // The loop ends on any code other than a row, so a failure part of the way through is told apart
  // from a normal end here.
  if (rc != SQLITE_DONE) return std::unexpected(error_text(db_, "step"));
  return rows;
}

std::expected<void, std::string> BareConnection::exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return std::unexpected(error_text(db_, sql));
  return {};
}

std::int64_t BareConnection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

std::int64_t BareConnection::changes() const { return sqlite3_changes64(db_); }

std::expected<std::int64_t, std::string> bare_create_record(BareConnection& db, const BareRecord& record,
                                                            std::int64_t actor_id, const std::string& actor_name) {
  return in_transaction(db, [&]() -> std::expected<std::int64_t, std::string> {
    std::vector<std::string> labels;
    if (auto found = look_up(db, record, labels); !found) return std::unexpected(found.error());
    auto staff = db.query(kSelectActiveStaffNameSql, {record.staff_id}, true);
    if (!staff || *staff == 0) return std::unexpected("staff");
    // Copied out now, because the look-up of the display name further down replaces first_row().
    const std::string staff_name = db.first_row()[0];
    if (auto user = db.query(kSelectActiveUserSql, {record.user_id}); !user || *user == 0) return std::unexpected("user");
    std::vector<BareValue> binds = record_binds(record, labels, staff_name);
    binds.push_back(std::int64_t{0});
    if (auto inserted = db.query(kInsertSupportRecordSql, binds); !inserted) return std::unexpected(inserted.error());
    // Must be read before the audit entry is inserted, since that INSERT would replace the
    // connection's last row id with its own.
    const std::int64_t id = db.last_insert_rowid();
    if (auto row = db.query(kGetRecordSql, {id}); !row || *row == 0) return std::unexpected("read back");
    auto name = db.query(kSelectUserDisplayNameSql, {record.user_id}, true);
    if (!name || *name == 0) return std::unexpected("user name");
    const std::string user_name = db.first_row()[1];
    // The values follow the order of the audit INSERT's parameters. The eighth is the snapshot
    // before the change and the ninth the one after, so a creation gives NULL and then the
    // snapshot; the tenth, the reason, is NULL.
    auto logged = db.query(kInsertAuditLogSql,
                           {std::string("support_record.create"), std::string("support_record"), id,
                            std::string("create"), actor_id, actor_name, record.summary, nullptr, record.snapshot,
                            nullptr, std::string(kAppVersion), record.record_date, record.user_id, user_name,
                            std::string("audit-0")});
    if (!logged) return std::unexpected(logged.error());
    return id;
  });
}

std::expected<void, std::string> bare_archive_record(BareConnection& db, std::int64_t id, const BareRecord& record,
                                                     const std::string& reason, std::int64_t actor_id,
                                                     const std::string& actor_name) {
  return in_transaction(db, [&]() -> std::expected<void, std::string> {
    if (auto old_row = db.query(kGetRecordSql, {id}); !old_row || *old_row == 0) return std::unexpected("old row");
    if (auto archived = db.query(kArchiveSupportRecordSql, {id}); !archived) return std::unexpected(archived.error());
    // The UPDATE succeeds even if it matches no row, so the count of changed rows decides. It has
    // to be read before the audit INSERT sets a new count.
    if (db.changes() == 0) return std::unexpected("not archived");
    auto name = db.query(kSelectUserDisplayNameSql, {record.user_id}, true);
    if (!name || *name == 0) return std::unexpected("user name");
    const std::string user_name = db.first_row()[1];
    auto logged = db.query(kInsertAuditLogSql,
                           {std::string("support_record.archive"), std::string("support_record"), id,
                            std::string("archive"), actor_id, actor_name, record.summary, record.snapshot, nullptr,
                            reason, std::string(kAppVersion), record.record_date, record.user_id, user_name,
                            std::string("audit-0")});
    if (!logged) return std::unexpected(logged.error());
    return {};
  });
}

std::expected<std::string, std::string> bare_update_record(BareConnection& db, std::int64_t id,
                                                           const BareRecord& record, const std::string& before_snapshot,
                                                           const std::string& expected_updated_at,
                                                           std::int64_t actor_id, const std::string& actor_name) {
  return in_transaction(db, [&]() -> std::expected<std::string, std::string> {
    if (auto old_row = db.query(kGetRecordSql, {id}); !old_row || *old_row == 0) return std::unexpected("old row");
    std::vector<std::string> labels;
    if (auto found = look_up(db, record, labels); !found) return std::unexpected(found.error());
    auto stored = db.query(kSelectStoredStaffSql, {id}, true);
    if (!stored || *stored == 0) return std::unexpected("stored staff");
    // The staff name is taken from the stored row instead of being looked up again, which is right
    // only while the staff member is unchanged; a different id ends the transaction with an error.
    if (db.first_row()[0] != std::to_string(record.staff_id)) return std::unexpected("the floor keeps the staff member");
    const std::string staff_name = db.first_row()[1];
    if (auto user = db.query(kSelectActiveUserSql, {record.user_id}); !user || *user == 0) return std::unexpected("user");
    std::vector<BareValue> binds = record_binds(record, labels, staff_name);
    // The id becomes ?20 and the expected timestamp ?21, straight after the nineteen shared
    // values.
    binds.push_back(id);
    binds.push_back(expected_updated_at);
    if (auto updated = db.query(kUpdateSupportRecordSql, binds); !updated) return std::unexpected(updated.error());
    // No changed row is reported as stale, the outcome when updated_at no longer matches the
    // expected value, and the transaction is rolled back.
    if (db.changes() == 0) return std::unexpected("stale");
    auto new_row = db.query(kGetRecordSql, {id}, true);
    if (!new_row || *new_row == 0) return std::unexpected("new row");
    // Column 17 of the re-read row, counted from 0, is returned as the new timestamp. It is copied
    // because the next query replaces first_row().
    std::string updated_at = db.first_row()[17];
    auto name = db.query(kSelectUserDisplayNameSql, {record.user_id}, true);
    if (!name || *name == 0) return std::unexpected("user name");
    const std::string user_name = db.first_row()[1];
    auto logged = db.query(kInsertAuditLogSql,
                           {std::string("support_record.update"), std::string("support_record"), id,
                            std::string("update"), actor_id, actor_name, record.summary, before_snapshot,
                            record.snapshot, nullptr, std::string(kAppVersion), record.record_date, record.user_id,
                            user_name, std::string("audit-0")});
    if (!logged) return std::unexpected(logged.error());
    return updated_at;
  });
}

namespace {

// A cell as a CSV file holds it, written by hand: in double quotes with each quote doubled
// when it holds a comma, a quote, CR or LF; unchanged otherwise.
void append_cell(std::string& out, const char* text, std::size_t size) {
  // A NULL cell arrives as a null pointer with size 0, which makes an empty view and so adds
  // nothing to the line.
  const std::string_view cell(text, size);
  if (cell.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(cell);
    return;
  }
  out.push_back('"');
  // For example, the three characters a"b are written as "a""b", six characters with the outer
  // quotes.
  for (const char c : cell) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write() may take fewer bytes than offered, so the part already written is cut off and the
    // rest offered again. An interruption by a signal is retried.
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string("write: ") + std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

std::expected<std::int64_t, std::string> BareConnection::query_to_csv_file(std::string_view sql,
                                                                           const std::vector<BareValue>& binds,
                                                                           const std::filesystem::path& file) {
  auto prepared = prepare(sql, binds);
  if (!prepared) return std::unexpected(prepared.error());
  sqlite3_stmt* stmt = *prepared;
  // A new file each time, as the export's own temporary is, rather than the last run's
  // file emptied.
  ::unlink(file.c_str());
  // O_EXCL makes the call fail if a file of that name exists after the unlink, so the rows go into
  // a newly made file.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    sqlite3_finalize(stmt);
    return std::unexpected(std::string("open: ") + std::strerror(errno));
  }
  constexpr std::size_t kFlushAt = 256 * 1024;
  std::string out;
  // The buffer is emptied once it reaches 256 KiB. The spare half holds the row that crosses the
  // limit, so memory is not reallocated unless a single row is longer than that.
  out.reserve(2 * kFlushAt);
  out.append(kCsvHeaderLine);
  std::int64_t rows = 0;
  std::expected<void, std::string> written;
  const int columns = sqlite3_column_count(stmt);
  int rc = SQLITE_OK;
  // The test of the last write comes first, so no further row is read after a failed write.
  while (written && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    for (int column = 0; column < columns; ++column) {
      if (column > 0) out.push_back(',');
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      append_cell(out, text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
    }
    out.append("\r\n");
    ++rows;
    if (out.size() >= kFlushAt) {
      written = write_all(fd, out);
      out.clear();
    }
  }
  sqlite3_finalize(stmt);
  // Writes what is left below the limit. With an empty result this is the header line alone.
  if (written) written = write_all(fd, out);
  if (written && ::fsync(fd) != 0) written = std::unexpected(std::string("fsync: ") + std::strerror(errno));
  ::close(fd);
  // A write error is reported before the step result is looked at, because a loop stopped by it
  // leaves rc at SQLITE_ROW, which the next test would take for a database error.
  if (!written) return std::unexpected(written.error());
  if (rc != SQLITE_DONE) return std::unexpected(error_text(db_, "step"));
  checksum_ += static_cast<std::uint64_t>(rows);
  return rows;
}

}  // namespace tv::bench
