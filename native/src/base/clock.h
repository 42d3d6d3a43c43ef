// The program's one clock. Every time the program itself writes (the developer log's
// seconds, the audit request id, the names of a restore's files and of temporaries, the
// backup selection's token, the unlock lock-out) is read from it; the times SQLite writes
// in SQL ('now') are SQLite's own. It is the system clock unless a test has set another,
// for the whole process (test_clock.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace tv {

// The current time of the program's clock.
std::chrono::system_clock::time_point clock_now();

// Replaces the program's clock, for every thread; an empty function brings back the
// system clock. For tests, through TestClock.
void set_clock(std::function<std::chrono::system_clock::time_point()> clock);

// Whole seconds since 1970-01-01 UTC; 0 for a time before 1970.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point when);

// The same in decimal; "0" for a time before 1970.
std::string unix_seconds_text(std::chrono::system_clock::time_point when);

// The same for the current time of the program's clock.
std::uint64_t get_unix_seconds();
std::string get_unix_seconds_text();

}  // namespace tv
