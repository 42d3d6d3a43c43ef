// Parsing of the test host's command line.
#include "host_options.h"

#include <string_view>
#include <system_error>

#include "base/decimal.h"

namespace tv::test_host {

namespace {

// A port number 0..65535 written in decimal digits only.
std::expected<int, std::string> parse_port(std::string_view text) {
  // Six or more characters are refused whatever their value: "000080" fails here although it means
  // 80, while "65535" just fits.
  if (text.size() > 5) return std::unexpected("--port needs a number 0..65535");
  const auto value = parse_decimal_uint64(text, DecimalSign::None, 65535);
  if (!value) return std::unexpected("--port needs a number 0..65535");
  return static_cast<int>(*value);
}

}  // namespace

// Arguments are read as option and value pairs in either order. The first fault ends parsing with
// its message, and a repeated option overrides the earlier one.
std::expected<HostOptions, std::string> parse_host_options(int argc, const char* const* argv) {
  HostOptions options;
  bool have_data_dir = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg != "--data-dir" && arg != "--port") {
      return std::unexpected("unknown argument " + std::string(arg));
    }
    if (i + 1 >= argc) return std::unexpected(std::string(arg) + " needs a value");
    // The next argument is consumed as the value whatever it looks like, so "--data-dir --port"
    // names a folder called "--port".
    std::string_view value = argv[++i];
    if (arg == "--data-dir") {
      if (value.empty()) return std::unexpected("--data-dir needs a folder");
      std::error_code ec;
      // A relative folder is resolved against the current directory at this moment; its existence
      // is not checked.
      options.data_dir = std::filesystem::absolute(std::filesystem::path(value), ec);
      if (ec) return std::unexpected("--data-dir " + std::string(value) + ": " + ec.message());
      have_data_dir = true;
    } else {
      auto port = parse_port(value);
      if (!port) return std::unexpected(port.error());
      options.port = *port;
    }
  }
  // Checked only after the loop because the options come in any order; a missing --port just
  // leaves 0.
  if (!have_data_dir) return std::unexpected("--data-dir is required");
  return options;
}

}  // namespace tv::test_host
