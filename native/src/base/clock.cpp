// The program's one clock and Unix seconds (see clock.h).
#include "base/clock.h"

#include <mutex>
#include <utility>

namespace tv {
namespace {

using Clock = std::function<std::chrono::system_clock::time_point()>;

// The clock a test set, behind a mutex since any thread may read it; empty for the
// system clock.
std::mutex& clock_mutex() {
  static std::mutex mutex;
  return mutex;
}
Clock& set_clock_function() {
  static Clock clock;
  return clock;
}

}  // namespace

std::chrono::system_clock::time_point clock_now() {
  std::lock_guard<std::mutex> guard(clock_mutex());
  const Clock& clock = set_clock_function();
  return clock ? clock() : std::chrono::system_clock::now();
}

void set_clock(Clock clock) {
  std::lock_guard<std::mutex> guard(clock_mutex());
  set_clock_function() = std::move(clock);
}

std::uint64_t unix_seconds(std::chrono::system_clock::time_point when) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

std::string unix_seconds_text(std::chrono::system_clock::time_point when) {
  return std::to_string(unix_seconds(when));
}

std::uint64_t get_unix_seconds() { return unix_seconds(clock_now()); }

std::string get_unix_seconds_text() { return unix_seconds_text(clock_now()); }

}  // namespace tv
