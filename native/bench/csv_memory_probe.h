// The peak memory of one CSV export, counted from a fresh process: the benchmark starts
// itself again with --csv-memory-probe, and that child makes the application, runs one
// export_support_records_csv through the dispatcher as its first command and reports
// its peak resident set over its whole life (VmHWM of /proc/self/status). The same child
// started without the export gives the peak of a process that only started; the export's
// memory is the difference. Nothing before the export (no warm-up, no earlier command)
// leaves freed heap behind that the export could reuse unseen. (wait4's ru_maxrss cannot
// serve: a child spawned from a large process inherits that process's peak.)
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace tv::bench {

inline constexpr const char* kCsvMemoryProbeFlag = "--csv-memory-probe";

struct CsvMemoryResult {
  long idle_peak_kib = 0;    // the peak of a child that only made the application
  long export_peak_kib = 0;  // the peak of a child whose first command was the export
  std::uint64_t rows = 0;    // exportedCount of the reply
  std::uintmax_t file_bytes = 0;

  long added_kib() const { return export_peak_kib - idle_peak_kib; }
};

// Runs both children on `data_folder`, the export with the filters (the JSON of the
// `filters` argument) written to `out_file`.
std::expected<CsvMemoryResult, std::string> probe_csv_memory(const std::filesystem::path& data_folder,
                                                             const std::string& filters_json,
                                                             const std::filesystem::path& out_file);

// The child's side: argv holds the flag, the data folder, the filters JSON, the output
// path and "export" or "idle". Prints one line "peak_kib rows" and returns the exit code.
int run_csv_memory_probe_child(int argc, char** argv);

}  // namespace tv::bench
