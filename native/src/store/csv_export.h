// The CSV export of the support records: how many records an export would write, what
// the save dialog needs before it opens, and the file itself, made piece by piece as the
// rows are read so that no export, however large, is ever held in memory whole. The
// count and the export select exactly the records of the record list's filters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "base/argument_records.h"
#include "base/data_folder_source.h"
#include "store/errors.h"
#include "store/sqlite.h"

namespace tv {

// The number of active records the filters select. Opens its own connection first (so an
// invalid filter still leaves an initialised database) and closes it before returning.
// An invalid filter is Invalid with the filter's message; any other failure is Database.
std::expected<std::int64_t, RecordError> db_count_support_records_for_export(const DataFolderSource& data,
                                                                             const SupportRecordFilters& filters);

// What the export needs before the save dialog opens: the name it proposes (the month
// filter, or else the local time of this moment as read from SQLite; a failure of that
// read is a failure) and whether the filters select any record at all.
struct SupportRecordCsvPlan {
  std::string default_file_name;
  bool has_records = false;
};

// Opens its own connection (first, as the count does), checks the filters, looks for one
// selected record and reads the default name; closes the connection before returning.
std::expected<SupportRecordCsvPlan, RecordError> db_plan_support_records_csv(const DataFolderSource& data,
                                                                             const SupportRecordFilters& filters);

// The bytes of one export, handed out in pieces of a few hundred KiB: the byte-order mark
// and the header line first, then one line per record, newest record date first, each
// cell escaped straight from SQLite's row into the piece. The reader holds its own
// connection and its statement until it goes away; the file is one snapshot of the
// records, read in one read transaction.
class SupportRecordCsvReader {
 public:
  // Opens the connection (open_database) and prepares the export's statement with the
  // filters. Invalid for a filter that fails its check, Database otherwise.
  static std::expected<SupportRecordCsvReader, RecordError> open(const DataFolderSource& data,
                                                                 const SupportRecordFilters& filters);

  SupportRecordCsvReader(SupportRecordCsvReader&&) noexcept;
  SupportRecordCsvReader& operator=(SupportRecordCsvReader&&) noexcept;
  ~SupportRecordCsvReader();

  // The next piece of the file, valid until the next call; an empty piece once the last
  // record was handed out. A row that cannot be read is Database, a cell too large for
  // the memory OutOfMemory; the reader is of no further use after either.
  std::expected<std::string_view, RecordError> next();

  // The record lines handed out so far (the header not counted).
  std::uint64_t row_count() const;

 private:
  struct State;
  explicit SupportRecordCsvReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The count, the check for one record and the rows of an export with the four filters
// of kRecordFilterClause, exported so that the benchmark's floors (bare SQL and the
// sqlite3 tool) run exactly what the store runs.
extern const std::string_view kCountSupportRecordsForExportSql;
extern const std::string_view kAnySupportRecordForExportSql;
extern const std::string_view kExportSupportRecordsSql;

}  // namespace tv
