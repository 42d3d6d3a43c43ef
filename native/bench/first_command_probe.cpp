// Both sides of the first-command probe (see first_command_probe.h).
#include "first_command_probe.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <random>
#include <sstream>
#include <string_view>

#include "bare_sql.h"
#include "commands/dispatch.h"
#include "commands/process_start.h"
#include "commands/test_application.h"
#include "store/database.h"
#include "subprocess.h"

namespace tv::bench {
namespace {

// Compared with the difference of two medians in print_first_command_row, not with the time of a
// single run.
constexpr double kGoalMs = 0.5;

// The child reports whole nanoseconds and the result is in milliseconds: 1250000 becomes 1.25. A
// start failure, a nonzero exit status and unreadable output each give an error, so no partial
// figure gets into the times.
std::expected<double, std::string> run_child(const std::filesystem::path& self, const std::filesystem::path& data_folder,
                                             std::int64_t id, const char* side) {
  auto run = run_subprocess({self.string(), kFirstCommandProbeFlag, data_folder.string(), std::to_string(id), side},
                            std::nullopt);
  if (!run) return std::unexpected(run.error());
  if (run->exit_code != 0) return std::unexpected(std::string("the ") + side + " child failed");
  long long nanoseconds = 0;
  std::istringstream line(run->captured_stdout);
  if (!(line >> nanoseconds)) return std::unexpected(std::string("the ") + side + " child said nothing");
  return static_cast<double>(nanoseconds) / 1e6;
}

double fastest(std::vector<double> v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// Sorts its own copy, so the caller's vector keeps its round order. An even count averages the two
// middle values: 3, 1, 2, 10 gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string ms(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

}  // namespace

// Output appears only after the timed call has succeeded; every failure returns nonzero without a
// time. Setting up, checking and printing stay outside the two clock readings.
int run_first_command_probe_child(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: " << kFirstCommandProbeFlag << " DATA_FOLDER RECORD_ID command|hooked|floor\n";
    return 2;
  }
  const std::filesystem::path folder = argv[2];
  const std::int64_t id = std::stoll(argv[3]);
  using Clock = std::chrono::steady_clock;
  // Handled before any application is made, so this child measures opening and querying without
  // that start-up in its process.
  if (std::string_view(argv[4]) == "floor") {
    const auto start = Clock::now();
    auto db = BareConnection::open(folder / kDatabaseFileName);
    if (!db) return 1;
    auto rows = db->query(kGetRecordSql, {id});
    const auto end = Clock::now();
    // Exactly one row must come back, so an id that is not in the database fails the probe instead
    // of timing an empty lookup.
    if (!rows || *rows != 1) return 1;
    std::cout << std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count() << "\n";
    return 0;
  }
  // The application as a host holds it before its first command: made, its data folder
  // claimed (locked, pinned) and unlocked.
  auto app = tv::test::make_application(folder);
  // Held in a local until the function returns, so the claim covers the timed dispatch.
  const InstanceLock lock = claim_data_folder(*app);
  if (lock.state() != InstanceLock::State::Held) return 1;
  app->auth().with([](AuthFields& fields) { fields.unlocked = true; });
  // Only the hooked side initialises here, ahead of the clock. The command side skips this, so
  // whatever initialisation its first dispatch needs falls inside the measured time.
  if (std::string_view(argv[4]) == "hooked" && !initialize_database(*app)) return 1;
  const std::string args = "{\"id\":" + std::to_string(id) + "}";
  const auto start = Clock::now();
  auto outcome = dispatch_command(*app, "get_support_record", args);
  const auto end = Clock::now();
  if (!outcome || !outcome->ok) return 1;
  std::cout << std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count() << "\n";
  return 0;
}

// Each round adds one time to each of the three vectors, so they end up equally long. One failing
// child abandons the whole probe. The ids must not be empty when rounds is positive, because the
// index is taken modulo their count.
std::expected<FirstCommandTimes, std::string> probe_first_command(const std::filesystem::path& data_folder,
                                                                  const std::vector<std::int64_t>& ids, int rounds) {
  auto self = this_program();
  if (!self) return std::unexpected(self.error());
  // A fixed seed makes the shuffled orders repeat from run to run.
  std::mt19937 random(7);
  FirstCommandTimes times;
  struct Side {
    const char* name;
    std::vector<double>* ms;
  };
  // Each name travels with a pointer to its own vector, so shuffling the sides cannot put a time
  // in the wrong column.
  std::array<Side, 3> sides{{{"command", &times.command_ms}, {"hooked", &times.hooked_ms}, {"floor", &times.floor_ms}}};
  for (int i = 0; i < rounds; ++i) {
    // The three sides of a round read the same record. With 3 ids, round 4 (counted from 0) takes
    // ids[1].
    const std::int64_t id = ids[static_cast<std::size_t>(i) % ids.size()];
    std::shuffle(sides.begin(), sides.end(), random);
    for (const Side& side : sides) {
      auto ms = run_child(*self, data_folder, id, side.name);
      if (!ms) return std::unexpected(ms.error());
      side.ms->push_back(*ms);
    }
  }
  return times;
}

// The eight columns must stay in step with the cells that print_first_command_row writes.
void print_first_command_header(std::ostream& out) {
  out << "\n| records | rounds | first get_support_record ms, fastest / median | the same after the start-up "
         "hook ms | fresh bare open + SELECT ms | added ms (medians) | added after the hook ms | goal ≤ 0.5 ms "
         "(first command) |\n"
      << "|---:|---:|---|---|---|---:|---:|---|\n";
}

// Subtracts medians instead of pairing rounds. A command median of 1.4 ms over a floor median of
// 0.6 ms adds 0.8 ms, which prints "missed by 0.300 ms". The time after the hook is shown but not
// judged.
void print_first_command_row(std::ostream& out, std::int64_t size, const FirstCommandTimes& times) {
  const double added = median(times.command_ms) - median(times.floor_ms);
  const double added_hooked = median(times.hooked_ms) - median(times.floor_ms);
  auto both = [](const std::vector<double>& v) { return ms(fastest(v)) + " / " + ms(median(v)); };
  out << "| " << size << " | " << times.command_ms.size() << " | " << both(times.command_ms) << " | "
      << both(times.hooked_ms) << " | " << both(times.floor_ms) << " | " << ms(added) << " | " << ms(added_hooked)
      << " | " << (added <= kGoalMs ? "met" : "missed by " + ms(added - kGoalMs) + " ms") << " |\n";
  out.flush();
}

}  // namespace tv::bench
