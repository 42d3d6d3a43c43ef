// System time in Unix seconds (see clock.h).
#include "base/clock.h"

namespace tv {

std::uint64_t unix_seconds(std::chrono::system_clock::time_point when) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

std::string unix_seconds_text(std::chrono::system_clock::time_point when) {
  return std::to_string(unix_seconds(when));
}

std::string get_unix_seconds_text() { return unix_seconds_text(std::chrono::system_clock::now()); }

}  // namespace tv
