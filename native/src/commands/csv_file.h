// Writing a CSV export into the file the user chose: the rows go, as they are read, into
// a temporary file of the export's own beside the chosen one (see pending_file.h), which
// replaces the chosen file only once it is complete and on the disk. Whatever fails up
// to then, the temporary is removed (or emptied where its removal fails) and a file
// already at the chosen path stays exactly as it was; where the file must be written in
// place (more than one name, another user's file in a shared folder, a folder that takes
// no new file) the whole export is copied into it only then, standing whole beside it
// (or in the system's folder for temporary files) while the copy runs.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "base/argument_records.h"
#include "base/data_folder_source.h"
#include "maintenance/file_operations.h"
#include "maintenance/own_temporaries.h"
#include "store/errors.h"

namespace tv {

// Why an export was not written: the records could not be read (`records` holds the
// store's failure), the chosen file may not be written (`refused`: it lands in the data
// folder, or is one of its files under another name), or the file could not be made,
// written or put in place (neither).
struct CsvFileError {
  std::optional<RecordError> records;
  bool refused = false;
};

// Writes the export of `filters` to `target`, used exactly as given (no extension added):
// the links at `target` are followed once, and the folder of the file they lead to is
// held from the check on (see resolve_chosen_target): the file is replaced there (the
// link stays), or written in place where it must be, but never where it would be a file
// of the data folder. Returns the number of record lines written; 0 when the filters
// select no record at the time of reading, in which case nothing is written and any
// file at `target` stays.
std::expected<std::uint64_t, CsvFileError> write_support_records_csv_file(
    const DataFolderSource& data, const SupportRecordFilters& filters, const std::filesystem::path& target,
    FileOperations& files = system_file_operations());

}  // namespace tv
