// Running a piece of a test as a user who is not root, as the earlier file tests do: in
// this process when it is not root already, else in a child that becomes "nobody"; and
// in a child with a mount namespace of its own (for a bind mount, or an empty /proc).
// Header-only; for tests alone.
#pragma once

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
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

// How a piece run in a mount namespace of its own went.
enum class InNamespace { Passed, Failed, Unavailable };

// Runs `work` in a child with a mount namespace of its own, its mounts private so that
// nothing mounted there is seen outside; with `hide_proc`, an empty /proc over the real
// one, so the process cannot see its own descriptors there. Unavailable where such a
// namespace cannot be made here (no privilege for it).
inline InNamespace in_a_mount_namespace(bool hide_proc, const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    const bool own = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                     (!hide_proc || ::mount("none", "/proc", "tmpfs", 0, nullptr) == 0);
    if (!own) ::_exit(2);
    if (hide_proc && std::filesystem::exists("/proc/self/fd")) ::_exit(3);
    work();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return InNamespace::Failed;
  if (WEXITSTATUS(status) == 2) return InNamespace::Unavailable;
  return WEXITSTATUS(status) == 0 ? InNamespace::Passed : InNamespace::Failed;
}

}  // namespace tv::test
