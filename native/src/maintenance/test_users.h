// Running a piece of a test as a user who is not root, as the earlier file tests do: in
// this process when it is not root already, else in a child that becomes "nobody".
// Header-only; for tests alone.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

namespace tv::test {

// The user the child becomes when the tests run as root.
inline constexpr uid_t kNobody = 65534;

// The user `as_a_user` runs as: this one when not root, else "nobody".
inline uid_t plain_user() { return ::geteuid() == 0 ? kNobody : ::geteuid(); }

// Runs `work` as a user other than root (see above). True when `work` answered true and,
// in a child, no assertion of it failed.
inline bool as_a_user(const std::function<bool()>& work) {
  if (::geteuid() != 0) return work();
  const pid_t child = ::fork();
  if (child == 0) {
    const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
    ::_exit(dropped && work() && !::testing::Test::HasFailure() ? 0 : 1);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tv::test
