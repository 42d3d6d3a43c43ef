// The lock-out rules over the lock-state fields (see auth_state.h).
#include "commands/auth_state.h"

namespace tv {

// Brackets a password check: begin_unlock_attempt runs first, then unlock or count_failed_unlock
// records the outcome in the same fields.
std::uint64_t lock_out_wait(const AuthFields& fields, std::uint64_t now) {
  // Comparing first keeps the unsigned subtraction from wrapping to a huge wait once the time has
  // passed.
  return fields.locked_until > now ? fields.locked_until - now : 0;
}

std::optional<std::uint64_t> begin_unlock_attempt(AuthFields& fields, std::uint64_t now) {
  if (const std::uint64_t wait = lock_out_wait(fields, now); wait > 0) return wait;
  // Without this reset the count would stay at 5, and one more failure would lock again at once.
  if (fields.locked_until != 0) {
    fields.failed_attempts = 0;
    fields.locked_until = 0;
  }
  return std::nullopt;
}

void unlock(AuthFields& fields) {
  fields.unlocked = true;
  fields.failed_attempts = 0;
  fields.locked_until = 0;
  fields.current_operator.reset();
}

bool count_failed_unlock(AuthFields& fields, std::uint64_t now) {
  fields.unlocked = false;
  fields.failed_attempts += 1;
  if (fields.failed_attempts < kAttemptsBeforeLockOut) return false;
  // With now = 1000 this stores 1030: an attempt at 1029 must wait 1 second, one at 1030 proceeds.
  fields.locked_until = now + kLockOutSeconds;
  return true;
}

}  // namespace tv
