// Both sides of the CSV export's memory probe (see csv_memory_probe.h).
#include "csv_memory_probe.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/test_application.h"
#include "commands/dispatch.h"
#include "scripted_dialogs.h"
#include "subprocess.h"

namespace tv::bench {
namespace {

// A "VmXXX:   1234 kB" value of /proc/self/status, in KiB; -1 when missing.
long status_kib(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

// The warm-up: the export of the records of one day (the first office day).
constexpr const char* kWarmUpArgs = "{\"filters\":{\"recordDate\":\"2022-04-01\"}}";

// Sets VmHWM back to the current resident set (Linux 4.0 and later).
bool reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  return !clear.fail();
}

}  // namespace

int run_csv_memory_probe_child(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: " << kCsvMemoryProbeFlag << " DATA_FOLDER FILTERS_JSON OUT_FILE cold|warm\n";
    return 2;
  }
  const std::filesystem::path out_file = argv[4];
  ScriptedSaveDialog dialogs;
  auto app = tv::test::make_application(argv[2], dialogs);
  app->auth().with([](AuthFields& fields) { fields.unlocked = true; });

  if (std::string_view(argv[5]) == "warm") {
    dialogs.answer_with(out_file.string() + ".warm-up");
    auto warm = dispatch_command(*app, "export_support_records_csv", kWarmUpArgs);
    if (!warm || !warm->ok) {
      std::cerr << "warm-up export failed\n";
      return 1;
    }
  }
  dialogs.answer_with(out_file);
  const std::string args = std::string("{\"filters\":") + argv[3] + "}";
  const long before = status_kib("VmRSS");
  const bool reset = reset_peak();
  auto outcome = dispatch_command(*app, "export_support_records_csv", args);
  const long peak = status_kib("VmHWM");
  if (!outcome || !outcome->ok) {
    std::cerr << "export failed: " << (outcome ? outcome->json : "no such command") << "\n";
    return 1;
  }
  const auto reply = nlohmann::json::parse(outcome->json, nullptr, false);
  const bool counted = !reply.is_discarded() && reply.contains("exportedCount") && reply["exportedCount"].is_number();
  std::cout << before << " " << peak << " " << (reset ? 1 : 0) << " "
            << (counted ? reply["exportedCount"].get<std::uint64_t>() : 0) << "\n";
  return 0;
}

std::expected<CsvMemoryResult, std::string> probe_csv_memory(const std::filesystem::path& data_folder,
                                                             const std::string& filters_json,
                                                             const std::filesystem::path& out_file, bool warm_up) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected("cannot find this program: " + ec.message());
  auto run = run_subprocess(
      {self.string(), kCsvMemoryProbeFlag, data_folder.string(), filters_json, out_file.string(), warm_up ? "warm" : "cold"},
      std::nullopt);
  if (!run) return std::unexpected(run.error());
  if (run->exit_code != 0) return std::unexpected("the probe failed");
  CsvMemoryResult result;
  int reset = 0;
  std::istringstream line(run->captured_stdout);
  if (!(line >> result.rss_before_kib >> result.peak_kib >> reset >> result.rows)) {
    return std::unexpected("the probe said nothing");
  }
  result.peak_was_reset = reset == 1;
  result.file_bytes = std::filesystem::file_size(out_file, ec);
  if (ec) return std::unexpected("no export file: " + ec.message());
  return result;
}

}  // namespace tv::bench
