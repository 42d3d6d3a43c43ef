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
#include "base/scripted_dialogs.h"
#include "subprocess.h"

namespace tv::bench {
namespace {

// A "VmXXX:   1234 kB" value of /proc/self/status, in KiB; -1 when missing.
long status_kib(const std::string& key) {
  // Scans the kernel's status text line by line. For the key VmHWM and the line "VmHWM:   1234
  // kB", the text after the colon goes to stol, which skips the leading blanks and stops before
  // "kB", giving 1234.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon belongs to the match, so a longer field name that merely starts with the key is
    // not taken for it.
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

}  // namespace

// Both modes share the whole start-up, so the idle child is a true baseline for the export child.
// Exit status 2 means wrong arguments and 1 a failed export; run_child treats both as a failed
// probe.
int run_csv_memory_probe_child(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: " << kCsvMemoryProbeFlag << " DATA_FOLDER FILTERS_JSON OUT_FILE export|idle\n";
    return 2;
  }
  // Declared before the application that is given it, so it is destroyed after the application.
  tv::test::ScriptedDialogs dialogs;
  auto app = tv::test::make_application(argv[2], dialogs);
  app->auth().with([](AuthFields& fields) { fields.unlocked = true; });
  std::uint64_t rows = 0;
  if (std::string_view(argv[5]) == "export") {
    // The output path reaches the command as the answer to a dialog; the arguments below carry the
    // filters alone.
    dialogs.standing_answer = DialogAnswer::path(argv[4]);
    // The filters are pasted in unquoted and so must already be a JSON value: {} becomes
    // {"filters":{}}.
    const std::string args = std::string("{\"filters\":") + argv[3] + "}";
    auto outcome = dispatch_command(*app, "export_support_records_csv", args);
    if (!outcome || !outcome->ok) {
      std::cerr << "export failed: " << (outcome ? outcome->json : "no such command") << "\n";
      return 1;
    }
    // Parsing without exceptions yields a discarded value on bad text, and rows then stays 0.
    const auto reply = nlohmann::json::parse(outcome->json, nullptr, false);
    if (!reply.is_discarded() && reply.contains("exportedCount") && reply["exportedCount"].is_number()) {
      rows = reply["exportedCount"].get<std::uint64_t>();
    }
  }
  // VmHWM is a high-water mark, so reading it last still counts memory the export has already
  // released. The order, peak before rows, is the one run_child reads back; an idle child prints 0
  // rows.
  std::cout << status_kib("VmHWM") << " " << rows << "\n";
  return 0;
}

namespace {

// One child in `mode`; its peak and rows.
std::expected<std::pair<long, std::uint64_t>, std::string> run_child(const std::filesystem::path& data_folder,
                                                                     const std::string& filters_json,
                                                                     const std::filesystem::path& out_file,
                                                                     const char* mode) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected("cannot find this program: " + ec.message());
  auto run = run_subprocess({self.string(), kCsvMemoryProbeFlag, data_folder.string(), filters_json, out_file.string(),
                             mode},
                            std::nullopt);
  if (!run) return std::unexpected(run.error());
  if (run->exit_code != 0) return std::unexpected("the probe failed");
  long peak = 0;
  std::uint64_t rows = 0;
  std::istringstream line(run->captured_stdout);
  // An exit status of 0 is not enough: both numbers must be readable, or the run counts as failed.
  if (!(line >> peak >> rows)) return std::unexpected("the probe said nothing");
  return std::pair{peak, rows};
}

}  // namespace

// Runs the two children one after the other and gives up at the first that fails. With an idle
// peak of 20000 KiB and an export peak of 26500 KiB, added_kib() gives 6500.
std::expected<CsvMemoryResult, std::string> probe_csv_memory(const std::filesystem::path& data_folder,
                                                             const std::string& filters_json,
                                                             const std::filesystem::path& out_file) {
  auto idle = run_child(data_folder, filters_json, out_file, "idle");
  if (!idle) return std::unexpected(idle.error());
  auto exported = run_child(data_folder, filters_json, out_file, "export");
  if (!exported) return std::unexpected(exported.error());
  CsvMemoryResult result;
  result.idle_peak_kib = idle->first;
  result.export_peak_kib = exported->first;
  result.rows = exported->second;
  std::error_code ec;
  result.file_bytes = std::filesystem::file_size(out_file, ec);
  if (ec) return std::unexpected("no export file: " + ec.message());
  return result;
}

}  // namespace tv::bench
