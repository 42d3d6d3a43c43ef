// The command line of the test host: `--data-dir DIR [--port N]`.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace tv::test_host {

struct HostOptions {
  std::filesystem::path data_dir;  // made absolute, so that it names one folder for good
  int port = 0;                    // 0: any free port
};

// The options, or a message that says what is wrong with the command line.
std::expected<HostOptions, std::string> parse_host_options(int argc, const char* const* argv);

inline constexpr const char* kUsage = "usage: torvanelis-test-host --data-dir DIR [--port N]";

}  // namespace tv::test_host
