// The clock as the program records it: system time in whole seconds since 1970-01-01 UTC.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tv {

// Whole seconds since 1970-01-01 UTC; 0 for a time before 1970.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point when);

// The same in decimal; "0" for a time before 1970.
std::string unix_seconds_text(std::chrono::system_clock::time_point when);

// The same for the current system time.
std::string get_unix_seconds_text();

}  // namespace tv
