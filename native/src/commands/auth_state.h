// The lock state of the running application: unlocked or not, the current operator and
// the counters of the unlock lock-out, with the lock-out rules written once over them.
// Nothing of it is stored; it starts locked.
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

// Consecutive wrong passwords that start a lock-out, and how long it lasts.
inline constexpr std::uint32_t kAttemptsBeforeLockOut = 5;
inline constexpr std::uint64_t kLockOutSeconds = 30;

// The lock-out rules, applied to fields the caller holds under the lock. `now` is in
// Unix seconds.

// Seconds left of a running lock-out; 0 when none runs.
std::uint64_t lock_out_wait(const AuthFields& fields, std::uint64_t now);

// Before a password is verified: while a lock-out runs, its seconds left (the attempt is
// refused and nothing counts); otherwise none, and a lock-out that has run out is
// forgotten with its counted failures, so the attempt starts with fresh counters.
std::optional<std::uint64_t> begin_unlock_attempt(AuthFields& fields, std::uint64_t now);

// A password was verified or just set: unlocked, counters cleared, no operator chosen.
void unlock(AuthFields& fields);

// A wrong password: locked, and one more failure counted. True when this failure starts
// the lock-out, which then runs kLockOutSeconds from `now`.
bool count_failed_unlock(AuthFields& fields, std::uint64_t now);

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
