// The export written into the chosen file (see csv_file.h).
#include "commands/csv_file.h"

#include <sys/stat.h>

#include "maintenance/chosen_target.h"
#include "maintenance/pending_file.h"
#include "store/csv_export.h"

namespace tv {

std::expected<std::uint64_t, CsvFileError> write_support_records_csv_file(const DataFolderSource& data,
                                                                          const SupportRecordFilters& filters,
                                                                          const std::filesystem::path& target,
                                                                          FileOperations& files) {
  // The plain write of a CSV makes no folder: a missing one fails.
  auto chosen = resolve_chosen_target(data, target, ChosenTargetRules{.follow_link_at_name = true,
                                                                      .make_missing_folders = false},
                                      files);
  if (!chosen) return std::unexpected(CsvFileError{std::nullopt, chosen.error().refused});
  auto reader = SupportRecordCsvReader::open(data, filters);
  if (!reader) return std::unexpected(CsvFileError{reader.error()});
  auto pending = PendingFile::create_beside(chosen->folder, chosen->name, kCsvTempPrefix, PendingContent::Plain, files);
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
  // Written in place, the file keeps its inode: it must not be one of the data folder's.
  auto placed = pending->place(ExistingTarget::Replace,
                               [&](const struct stat& opened) { return !is_data_folder_file(data, opened); });
  if (!placed && placed.error() == target_refused()) return std::unexpected(CsvFileError{std::nullopt, true});
  if (!placed) return std::unexpected(CsvFileError{});
  return reader->row_count();
}

}  // namespace tv
