// The first command of a fresh process against a fresh bare open and query. Each side
// runs in a child process of its own (this benchmark started again with
// kFirstCommandProbeFlag), which times only its call: the command child sets up the
// application as the hosts do and times the dispatch of `get_support_record`; the floor
// child times opening a bare connection and running the same SELECT. A third child runs
// the database initialisation first, as the window's start-up hook does before the page
// can send anything, and then times the same command: the first command the window's page
// meets. The parent runs the sides in rounds, in random order within each round, so that
// all meet the same state of the machine.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace tv::bench {

inline constexpr const char* kFirstCommandProbeFlag = "--first-command-probe";

// The child: argv = [self, flag, DATA_FOLDER, RECORD_ID, command|hooked|floor]. Prints the
// call's wall time in nanoseconds on standard output; exit status 0 when the call
// succeeded.
int run_first_command_probe_child(int argc, char** argv);

struct FirstCommandTimes {
  std::vector<double> command_ms;
  std::vector<double> hooked_ms;  // after the start-up hook's initialisation
  std::vector<double> floor_ms;
};

// `rounds` rounds of children on the database of `data_folder`, reading the records `ids`
// in turn.
std::expected<FirstCommandTimes, std::string> probe_first_command(const std::filesystem::path& data_folder,
                                                                  const std::vector<std::int64_t>& ids, int rounds);

// One row per size of the Markdown table: fastest and median of each side, the time the
// command adds (medians) against the goal of 0.5 ms.
void print_first_command_row(std::ostream& out, std::int64_t size, const FirstCommandTimes& times);
void print_first_command_header(std::ostream& out);

}  // namespace tv::bench
