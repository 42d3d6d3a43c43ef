// The lock state of the running application: unlocked or not, the current operator and
// the counters of the unlock lock-out. Nothing of it is stored; it starts locked.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "base/reply_records.h"

namespace tv {

struct AuthFields {
  std::optional<CurrentOperator> current_operator;
  std::uint64_t locked_until = 0;  // Unix seconds; 0 = no lock-out
  std::uint32_t failed_attempts = 0;
  bool unlocked = false;
};

// AuthFields behind one mutex. The mutex is held only to read or change the fields,
// never across database work. A fault inside a critical section (an exception leaving
// it) marks the state broken for the rest of the process; every later access is then
// refused.
class AuthState {
 public:
  // Runs fn(fields) under the lock. Returns false, without calling fn, when the state is
  // broken; an exception thrown by fn breaks the state and is swallowed (returns false).
  template <class Fn>
  bool with(Fn&& fn) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (broken_) return false;
    try {
      fn(fields_);
      return true;
    } catch (...) {
      broken_ = true;
      return false;
    }
  }

  // For tests of the broken-lock answers.
  void mark_broken_for_test() {
    std::lock_guard<std::mutex> guard(mutex_);
    broken_ = true;
  }

 private:
  std::mutex mutex_;
  bool broken_ = false;
  AuthFields fields_;
};

}  // namespace tv
