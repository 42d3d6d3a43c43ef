// A clock a test sets and moves: while one lives, the program's clock (clock.h) reads its
// time, on every thread; when it ends, the system clock is back. Header-only; for tests
// alone, one at a time.
#pragma once

#include <atomic>
#include <chrono>

#include "base/clock.h"

namespace tv::test {

class TestClock {
 public:
  using time_point = std::chrono::system_clock::time_point;

  // 2027-01-15 08:00:00 UTC unless told otherwise.
  explicit TestClock(time_point start = time_point(std::chrono::seconds(1'800'000'000))) : ticks_(ticks_of(start)) {
    set_clock([this] { return now(); });
  }
  ~TestClock() { set_clock({}); }
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;

  time_point now() const { return time_point(time_point::duration(ticks_.load())); }
  void set(time_point when) { ticks_.store(ticks_of(when)); }
  void advance(std::chrono::system_clock::duration by) { ticks_.fetch_add(by.count()); }

 private:
  static time_point::rep ticks_of(time_point when) { return when.time_since_epoch().count(); }

  std::atomic<time_point::rep> ticks_;
};

}  // namespace tv::test
