// Running another program from the benchmark: the sqlite3 tool as the floor of the CSV
// export, and this benchmark itself as a fresh process for the export's memory probe and
// the first command of a process.
// The program's standard output goes to a file or is captured; the wall time is measured.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tv::bench {

struct SubprocessResult {
  int exit_code = -1;           // -1 when the child did not exit normally
  double wall_seconds = 0;      // from the spawn to the end of the wait
  std::string captured_stdout;  // only when no output file was given
};

// Runs argv[0] (searched in PATH) with the arguments; its standard output goes to
// `stdout_file` (created or truncated) or, when none is given, is captured. Standard
// error is inherited. Fails only when the program cannot be started.
std::expected<SubprocessResult, std::string> run_subprocess(const std::vector<std::string>& argv,
                                                            const std::optional<std::filesystem::path>& stdout_file);

// The path of this program, to start it again as a fresh process.
std::expected<std::filesystem::path, std::string> this_program();

}  // namespace tv::bench
