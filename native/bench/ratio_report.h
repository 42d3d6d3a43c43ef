// The closing table of the benchmark: for each measured case, the command's time beside
// its floor's, the ratio, the time the command adds, and whether the case meets its speed
// goal. The times are collected from Google Benchmark's runs by a reporter that prints
// the usual console output as well.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace tv::bench {

// The speed goal a case is judged by.
enum class Goal {
  None,          // shown for information only
  FixedCost,     // the command alone costs at most 0.5 ms
  AddedCost,     // the command adds at most 0.5 ms to its floor
  TwiceFloor,    // the command takes at most 2 times its floor
  TwiceFloorAndAddedCost,  // both of the above
  CsvSpeed,      // at least half the speed of the sqlite3 tool: at most 2 times its time
  CsvBareSpeed,  // at most 1.3 times a bare SELECT of the same rows written to a file by hand
};

// One row of the table: the benchmark names of the command, of its floor and of the
// floor run on a fresh connection (each empty when the case has none).
struct ReportCase {
  std::string label;
  std::string size;
  std::string command_benchmark;
  std::string floor_benchmark;
  std::string floor_label;
  Goal goal = Goal::None;
  std::string fresh_benchmark;
};

// The console reporter that also keeps each benchmark's wall time per iteration: the
// fastest repetition ("min", see add_min_statistic) when repetitions were asked for,
// else the one run. The fastest is the figure least disturbed by other work on a shared
// machine, for the command and its floor alike.
class RatioCollector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  // Seconds per iteration, or a negative value when the benchmark did not run.
  double seconds(const std::string& name) const;

 private:
  std::map<std::string, double> seconds_;
  std::map<std::string, bool> from_aggregate_;
};

// Adds the "min" aggregate to a benchmark's repetitions.
void add_min_statistic(benchmark::internal::Benchmark* benchmark);

// Writes the table (Markdown) for the cases that ran.
void print_ratio_table(std::ostream& out, const RatioCollector& times, const std::vector<ReportCase>& cases);

}  // namespace tv::bench
