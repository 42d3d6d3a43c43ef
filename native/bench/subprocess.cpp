// posix_spawnp with the output redirected (see subprocess.h).
#include "subprocess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

// Starts a child program with its standard output sent to a file or into a pipe, and reports its
// exit code, output and wall time. With a pipe, the parent closes its own write end, reads to the
// end of the output and only then waits for the child. The path from this_program() can serve as
// argv[0] to start this program again.
extern char** environ;

namespace tv::bench {

std::expected<SubprocessResult, std::string> run_subprocess(const std::vector<std::string>& argv,
                                                            const std::optional<std::filesystem::path>& stdout_file) {
  // The pointers refer to the strings in argv, which must hold at least the program name; the null
  // entry ends the list.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  int pipe_fds[2] = {-1, -1};
  if (!stdout_file && pipe(pipe_fds) != 0) return std::unexpected(std::string("pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_file) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdout_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  } else {
    // File actions run in the order added, so the write end is copied to standard output before
    // both originals are closed.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  }

  const auto started = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this write end open, the read loop would never see the end of the
  // output.
  if (!stdout_file) close(pipe_fds[1]);
  if (spawned != 0) {
    if (!stdout_file) close(pipe_fds[0]);
    return std::unexpected(argv[0] + ": " + std::strerror(spawned));
  }

  SubprocessResult result;
  if (!stdout_file) {
    char buffer[4096];
    // The pipe is emptied before the wait because a child blocked on a full pipe would never exit.
    for (;;) {
      const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
      if (n > 0) {
        result.captured_stdout.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    close(pipe_fds[0]);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(std::string("waitpid: ") + std::strerror(errno));
  }
  result.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // A child ended by a signal has no exit status, so it gives -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::expected<std::filesystem::path, std::string> this_program() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected("cannot find this program: " + ec.message());
  return self;
}

}  // namespace tv::bench
