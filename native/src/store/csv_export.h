// The CSV export of the support records: how many records an export would write, and
// the building of the whole file in memory with its default file name. The count and
// the export select exactly the records of the record list's filters.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/argument_records.h"
#include "base/byte_buffer.h"
#include "base/data_folder_source.h"
#include "store/errors.h"
#include "store/sqlite.h"

namespace tv {

// One finished export, ready to be written: the name the save dialog proposes, the
// complete file bytes (byte-order mark, header, one line per record) and the number of
// record lines in it.
struct SupportRecordCsvFile {
  std::string default_file_name;
  ByteBuffer content;
  std::uint64_t row_count = 0;
};

// The number of active records the filters select. Opens its own connection first (so an
// invalid filter still leaves an initialised database) and closes it before returning.
// An invalid filter is Invalid with the filter's message; any other failure is Database.
std::expected<std::int64_t, RecordError> db_count_support_records_for_export(const DataFolderSource& data,
                                                                             const SupportRecordFilters& filters);

// Opens its own connection, builds the export on it and closes it before returning,
// whatever the outcome: the records of the filters, newest record date first, every cell
// read as text; any row that cannot be read fails the whole build, and so does a file
// too large for the memory (OutOfMemory). The default name carries the month filter, or
// else the local time of this moment as read from SQLite (a failure of that read fails
// the build).
std::expected<SupportRecordCsvFile, RecordError> db_export_support_records_csv(const DataFolderSource& data,
                                                                               const SupportRecordFilters& filters);

// The count and the rows of an export with the four filters of kRecordFilterClause,
// exported so that the benchmark's floors (bare SQL and the sqlite3 tool) run exactly
// what the store runs.
extern const std::string_view kCountSupportRecordsForExportSql;
extern const std::string_view kExportSupportRecordsSql;

}  // namespace tv
