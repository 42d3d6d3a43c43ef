// The collector of benchmark times and the closing table (see ratio_report.h).
#include "ratio_report.h"

#include <algorithm>
#include <cstdio>

namespace tv::bench {
namespace {

// Applied to the command's whole time for FixedCost and to its excess over the floor for the
// added-cost goals.
constexpr double kAddedLimitMs = 0.5;
constexpr double kRatioLimit = 2.0;
constexpr double kCsvBareRatioLimit = 1.3;

// The pattern must take exactly one double. Text beyond 63 characters would be cut off.
std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// The time in milliseconds with enough digits for both 0.05 ms and 900 ms.
std::string ms(double seconds) {
  // The input is in seconds: 0.00005 prints as "0.050" and 0.9 as "900.0". A negative difference,
  // from a command faster than its floor, falls in the first branch and keeps three decimals.
  const double value = seconds * 1000.0;
  return format(value < 10 ? "%.3f" : value < 100 ? "%.2f" : "%.1f", value);
}

// These texts repeat the limits held in the constants above, so a changed limit has to be changed
// here too.
const char* goal_text(Goal goal) {
  switch (goal) {
    case Goal::None: return "—";
    case Goal::FixedCost: return "≤ 0.5 ms";
    case Goal::AddedCost: return "adds ≤ 0.5 ms";
    case Goal::TwiceFloor: return "≤ 2× floor";
    case Goal::TwiceFloorAndAddedCost: return "≤ 2× floor; adds ≤ 0.5 ms";
    case Goal::CsvSpeed: return "≤ 2× sqlite3";
    case Goal::CsvBareSpeed: return "≤ 1.3× floor";
  }
  return "";
}

// "met", or "missed" with the amount by which.
std::string verdict(Goal goal, double command, double floor) {
  // Takes both times in seconds. A floor of 0 stands for no floor and makes the ratio 0, so
  // callers must not ask for a ratio goal without one; print_ratio_table sees to that.
  const double added_ms = (command - floor) * 1000.0;
  const double ratio = floor > 0 ? command / floor : 0;
  const double ratio_limit = goal == Goal::CsvBareSpeed ? kCsvBareRatioLimit : kRatioLimit;
  std::string out;
  auto judge_added = [&](double value_ms) {
    if (value_ms <= kAddedLimitMs) return std::string("met");
    const double over = value_ms - kAddedLimitMs;
    // Small overruns get a third decimal: 0.504 ms is reported as missed by 0.004 ms, where two
    // decimals would show 0.00.
    return "missed by " + format(over < 0.1 ? "%.3f" : "%.2f", over) + " ms";
  };
  auto judge_ratio = [&] {
    if (ratio <= ratio_limit) return std::string("met");
    // Against a limit of 2, a ratio of 2.5 gives 1.25 and prints "25.0 % over", while a ratio of 4
    // prints "2.0× the limit".
    const double times = ratio / ratio_limit;
    // A near miss as a percentage over the limit, a far one as a multiple of it.
    return "missed: " + format("%.2f", ratio) + "× (" +
           (times < 1.5 ? format("%.1f", (times - 1.0) * 100.0) + " % over" : format("%.1f", times) + "× the limit") +
           ")";
  };
  switch (goal) {
    case Goal::None: return "—";
    case Goal::FixedCost: return judge_added(command * 1000.0);
    case Goal::AddedCost: return judge_added(added_ms);
    case Goal::TwiceFloor:
    case Goal::CsvSpeed:
    case Goal::CsvBareSpeed: return judge_ratio();
    // The two halves are judged independently, so one can be met while the other is missed.
    case Goal::TwiceFloorAndAddedCost: return judge_ratio() + "; " + judge_added(added_ms);
  }
  return out;
}

}  // namespace

void add_min_statistic(benchmark::internal::Benchmark* benchmark) {
  benchmark->ComputeStatistics("min", [](const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
  });
}

// Keeps one figure per function name. A "min" aggregate replaces any single run already stored and
// blocks later single runs; without an aggregate, the last run stands.
void RatioCollector::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // A failed run stores nothing, so a benchmark with no other run is later reported as not run.
    if (run.error_occurred) continue;
    const std::string& name = run.run_name.function_name;
    // The adjusted time is in the benchmark's own display unit; dividing by that unit's multiplier
    // brings it back to seconds, so commands and floors set to different units stay comparable.
    const double per_iteration = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    if (run.run_type == Run::RT_Aggregate) {
      if (run.aggregate_name != "min") continue;
      seconds_[name] = per_iteration;
      from_aggregate_[name] = true;
    } else if (!from_aggregate_[name]) {
      seconds_[name] = per_iteration;
    }
  }
  // The base class still receives every run, including those skipped above, so the console output
  // is complete.
  ConsoleReporter::ReportRuns(runs);
}

double RatioCollector::seconds(const std::string& name) const {
  auto found = seconds_.find(name);
  return found == seconds_.end() ? -1.0 : found->second;
}

// A case whose command did not run gets no row, which keeps the table usable when only some
// benchmarks were selected.
void print_ratio_table(std::ostream& out, const RatioCollector& times, const std::vector<ReportCase>& cases) {
  out << "\n| records | case | command ms | floor | floor ms | ratio | added ms | goal | verdict | "
         "floor on a fresh connection ms |\n"
      << "|---:|---|---:|---|---:|---:|---:|---|---|---:|\n";
  for (const ReportCase& c : cases) {
    const double command = times.seconds(c.command_benchmark);
    if (command < 0) continue;
    // An unnamed floor and one that did not run both become -1 and print dashes in the three floor
    // columns.
    const double floor = c.floor_benchmark.empty() ? -1.0 : times.seconds(c.floor_benchmark);
    out << "| " << c.size << " | " << c.label << " | " << ms(command) << " | " << c.floor_label << " | ";
    if (floor > 0) {
      out << ms(floor) << " | " << format("%.2f", command / floor) << " | " << ms(command - floor) << " | ";
    } else {
      out << "— | — | — | ";
    }
    // Only FixedCost and None can be decided without a floor; other goals then say "floor missing"
    // instead of passing on a ratio of 0.
    const bool judged = floor > 0 || c.goal == Goal::FixedCost || c.goal == Goal::None;
    // Shown for comparison only; it has no part in the verdict.
    const double fresh = c.fresh_benchmark.empty() ? -1.0 : times.seconds(c.fresh_benchmark);
    out << goal_text(c.goal) << " | " << (judged ? verdict(c.goal, command, floor > 0 ? floor : 0) : "floor missing")
        << " | " << (fresh > 0 ? ms(fresh) : "—") << " |\n";
  }
  out.flush();
}

}  // namespace tv::bench
