// A test tool that holds a lease on a file and never lets go, as a file server or a
// colleague's program may: the stand-in for that holder in the checks of the test host.
//
// Usage: torvanelis-lease-holder FILE
// Opens FILE read-only and takes a read lease on it (which needs the file to be the
// caller's own, or CAP_LEASE). Prints "held" once it holds the lease, and "told" once
// the kernel tells it that someone opened the file for writing; it never lets go, so the
// writer waits until the kernel ends the lease itself (fs.lease-break-time). Runs until
// it is killed. Where no lease can be taken, prints "unavailable" and exits 3.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: torvanelis-lease-holder FILE\n");
    return 2;
  }
  // The kernel's notice of a write comes as SIGIO: taken here by waiting, never acted on.
  sigset_t io;
  sigemptyset(&io);
  sigaddset(&io, SIGIO);
  sigprocmask(SIG_BLOCK, &io, nullptr);
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0 || fcntl(fd, F_SETLEASE, F_RDLCK) != 0) {
    std::printf("unavailable\n");
    return 3;
  }
  std::printf("held\n");
  std::fflush(stdout);
  for (;;) {
    if (sigwaitinfo(&io, nullptr) == SIGIO) {
      std::printf("told\n");
      std::fflush(stdout);
    }
  }
}
