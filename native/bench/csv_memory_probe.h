// The peak memory of one CSV export, measured in a fresh process so that nothing the
// benchmark allocated before (nor memory the allocator keeps from earlier runs) hides
// or inflates it. The benchmark starts itself again with --csv-memory-probe; that child
// runs one export_support_records_csv through the dispatcher and reports its resident
// set just before the export and its peak during it (VmRSS and VmHWM of
// /proc/self/status, the peak reset through /proc/self/clear_refs right before the call).
// Optionally a warm-up export of a single day runs first, so that the code and the
// libraries' first-use allocations are already resident and only the export's own
// memory is left in the figure. (wait4's ru_maxrss cannot serve here: a child spawned
// from a large process inherits that process's peak.)
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace tv::bench {

inline constexpr const char* kCsvMemoryProbeFlag = "--csv-memory-probe";

struct CsvMemoryResult {
  long rss_before_kib = 0;      // resident set of the child just before the export
  long peak_kib = 0;            // its peak during the export
  std::uint64_t rows = 0;       // exportedCount of the reply
  std::uintmax_t file_bytes = 0;
  bool peak_was_reset = false;  // false when clear_refs was refused: the peak then covers the start-up too

  long added_kib() const { return peak_kib - rss_before_kib; }
};

// Runs the child on `data_folder` with the filters (the JSON of the `filters`
// argument), the export written to `out_file`; with `warm_up`, a one-day export runs
// first, written beside it.
std::expected<CsvMemoryResult, std::string> probe_csv_memory(const std::filesystem::path& data_folder,
                                                             const std::string& filters_json,
                                                             const std::filesystem::path& out_file, bool warm_up);

// The child's side: argv holds the flag, the data folder, the filters JSON, the output
// path and "cold" or "warm". Prints one line "rss_before_kib peak_kib reset rows" and
// returns the exit code.
int run_csv_memory_probe_child(int argc, char** argv);

}  // namespace tv::bench
