// The export written into the chosen file (see csv_file.h).
#include "commands/csv_file.h"

#include "base/same_file.h"
#include "maintenance/pending_file.h"
#include "store/csv_export.h"

namespace tv {

std::expected<std::uint64_t, CsvFileError> write_support_records_csv_file(const DataFolderSource& data,
                                                                          const SupportRecordFilters& filters,
                                                                          const std::filesystem::path& target,
                                                                          FileOperations& files) {
  auto reader = SupportRecordCsvReader::open(data, filters);
  if (!reader) return std::unexpected(CsvFileError{reader.error()});
  auto file = final_link_target(target);
  if (!file) return std::unexpected(CsvFileError{});
  auto pending = PendingFile::create_beside(*file, kCsvTempPrefix, PendingContent::Plain, files);
  if (!pending) return std::unexpected(CsvFileError{});
  for (;;) {
    auto piece = reader->next();
    if (!piece) return std::unexpected(CsvFileError{piece.error()});
    if (piece->empty()) break;
    // The header alone is no export: records may have gone since the dialog opened.
    if (reader->row_count() == 0) break;
    if (auto written = pending->write(*piece); !written) return std::unexpected(CsvFileError{});
  }
  if (reader->row_count() == 0) return 0;  // the temporary is given up, nothing replaced
  if (auto placed = pending->place(ExistingTarget::Replace); !placed) return std::unexpected(CsvFileError{});
  return reader->row_count();
}

}  // namespace tv
