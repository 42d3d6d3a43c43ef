// The floor of each command: the same SQL that the command runs, run bare through the
// SQLite C API on one connection that stays open (prepare, bind, step every row, read
// every column, finalise), with nothing of the command around it: no dispatch, no
// argument parsing, no initialisation, no result records, no JSON.
//
// The statement texts are the store's own constants, so that the floor always runs what
// the store runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tv::bench {

// A bound parameter: NULL, an integer or a text. (A plain struct rather than a variant:
// g++ 12 warns falsely about variants of strings moved inside vectors.)
struct BareValue {
  enum class Kind { Null, Integer, Text };
  Kind kind = Kind::Null;
  std::int64_t integer = 0;
  std::string text;

  BareValue(std::nullptr_t) {}
  BareValue(std::int64_t value) : kind(Kind::Integer), integer(value) {}
  BareValue(std::string value) : kind(Kind::Text), text(std::move(value)) {}
  BareValue(const char* value) : BareValue(std::string(value)) {}
};

// The statements the floors run: the store's texts.
extern const std::string kGetRecordSql;
extern const std::string kListRecordsSql;
extern const std::string kCountRecordsSql;
extern const std::string kExportRecordsSql;
extern const std::string kDuplicateSql;
extern const std::string kAuditListSql;

// The byte-order mark and the header line of the export's file, as the floor writes them.
extern const std::string_view kCsvHeaderLine;

// One connection opened with the store's settings (read-write, no per-connection mutex,
// busy timeout 5000 ms, foreign keys on); closed when destroyed.
class BareConnection {
 public:
  static std::expected<BareConnection, std::string> open(const std::filesystem::path& file);
  BareConnection(BareConnection&& other) noexcept;
  BareConnection& operator=(BareConnection&&) = delete;
  BareConnection(const BareConnection&) = delete;
  BareConnection& operator=(const BareConnection&) = delete;
  ~BareConnection();

  // Runs one statement with the parameters ?1, ?2, ... and reads every column of every
  // row (texts as bytes, without copying). Returns the number of rows; the texts of the
  // first row are kept in first_row() when `keep_first_row` is set.
  std::expected<std::int64_t, std::string> query(std::string_view sql, const std::vector<BareValue>& binds,
                                                 bool keep_first_row = false);
  const std::vector<std::string>& first_row() const { return first_row_; }

  // The floor of the CSV export: runs the statement and writes its rows, by hand, into
  // `file` (removed first and made anew) as a CSV file is written: the byte-order mark and the
  // header line, each text cell quoted where it must be, CR LF after each line, the
  // bytes written in pieces of 256 KiB as the rows are read, then fsync. Returns the
  // number of rows.
  std::expected<std::int64_t, std::string> query_to_csv_file(std::string_view sql, const std::vector<BareValue>& binds,
                                                             const std::filesystem::path& file);

  // Runs fixed SQL text without parameters (BEGIN, COMMIT and the like).
  std::expected<void, std::string> exec(const char* sql);

  std::int64_t last_insert_rowid() const;
  std::int64_t changes() const;
  // A sum over every value read, so that the reads cannot be optimised away.
  std::uint64_t checksum() const { return checksum_; }

 private:
  explicit BareConnection(sqlite3* db) : db_(db) {}
  std::expected<sqlite3_stmt*, std::string> prepare(std::string_view sql, const std::vector<BareValue>& binds);
  sqlite3* db_ = nullptr;
  std::vector<std::string> first_row_;
  std::uint64_t checksum_ = 0;
};

// One record as the writing floors bind it: the validated texts with the labels, the
// staff name, the duplicate key and the audit snapshots already made.
struct BareRecord {
  std::int64_t user_id = 0;
  std::string record_date, attendance_code, start_time, end_time, work_content, condition_code, mood_code,
      person_words, achievements, difficulties, staff_support, next_note;
  std::int64_t staff_id = 0;
  std::string duplicate_key;
  std::string snapshot;  // the audit snapshot of the stored row
  std::string summary;   // the audit summary
};

// The SQL of create_support_record after the database is opened: BEGIN IMMEDIATE, the
// three label look-ups, the staff member and the user, the INSERT, the read-back, the
// user's name, the audit entry, COMMIT. The actor is given by id and name. Returns the new
// record's id.
std::expected<std::int64_t, std::string> bare_create_record(BareConnection& db, const BareRecord& record,
                                                    std::int64_t actor_id, const std::string& actor_name);

// The SQL of update_support_record: BEGIN IMMEDIATE, the old row, the labels, the stored
// staff member, the user, the UPDATE checked on `expected_updated_at`, the new row, the
// user's name, the audit entry with both snapshots, COMMIT. Returns the new updated_at.
std::expected<std::string, std::string> bare_update_record(BareConnection& db, std::int64_t id,
                                                           const BareRecord& record, const std::string& before_snapshot,
                                                           const std::string& expected_updated_at,
                                                           std::int64_t actor_id, const std::string& actor_name);

// The SQL of archive_support_record after the database is opened: BEGIN IMMEDIATE, the
// active row, the archiving UPDATE, the user's name, the audit entry with the row's
// snapshot (`record.snapshot`) and the reason, COMMIT.
std::expected<void, std::string> bare_archive_record(BareConnection& db, std::int64_t id, const BareRecord& record,
                                                     const std::string& reason, std::int64_t actor_id,
                                                     const std::string& actor_name);

}  // namespace tv::bench
