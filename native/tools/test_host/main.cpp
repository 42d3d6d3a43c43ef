// The test host: one running application (its own lock state, its own pending backup
// selection) served over HTTP on 127.0.0.1 in place of the window, for the page tests.
// Prints "listening http://127.0.0.1:PORT" as its first line on standard output, and runs
// until SIGINT or SIGTERM, after which it gives up any wait for a file's lease (see
// base/stop_request.h), finishes the calls in progress and exits 0.
// Like the window it holds the data folder's instance lock while it runs: on a folder in
// use it prints one line on standard error and exits 1 before listening.
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include <httplib.h>

#include "config/asset_table.h"
#include "host_options.h"
#include "http_routes.h"
#include "commands/application.h"
#include "commands/command_runner.h"
#include "commands/process_start.h"
#include "base/scripted_dialogs.h"
#include "base/stop_request.h"

namespace {

// Enough workers that calls waiting for the command thread, or dialog commands, never
// starve the page's other requests.
constexpr std::size_t kHttpWorkers = 32;

}  // namespace

int main(int argc, char** argv) {
  using namespace tv;
  using namespace tv::test_host;
  set_allocator_thresholds();

  // SIGINT and SIGTERM are taken by one waiting thread, never by a handler: blocked here,
  // before any thread starts, so that every thread inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  auto options = parse_host_options(argc, argv);
  if (!options) {
    std::cerr << "torvanelis-test-host: " << options.error() << "\n" << kUsage << "\n";
    return 2;
  }

  test::ScriptedDialogs dialogs;
  const std::filesystem::path data_dir = options->data_dir;
  Application app(
      [data_dir]() -> std::expected<std::filesystem::path, std::string> { return data_dir; },
      dialogs);
  const InstanceLock instance = claim_data_folder(app);
  if (instance.state() == InstanceLock::State::HeldByAnother) {
    std::cerr << "torvanelis-test-host: the data folder " << data_dir.string()
              << " is in use by another running instance\n";
    return 1;
  }
  CommandRunner runner(app);

  httplib::Server server;
  // Each reply goes out in two writes (head, then body); without this, Nagle's algorithm
  // holds the second until the client's delayed acknowledgement, about 40 ms later.
  server.set_tcp_nodelay(true);
  server.new_task_queue = [] { return new httplib::ThreadPool(kHttpWorkers); };
  // Idle keep-alive connections hold a worker; a short timeout lets a stop finish soon.
  server.set_keep_alive_timeout(1);
  // SO_REUSEADDR only: the library's default also sets SO_REUSEPORT, which would let a
  // second host share a port that is already taken instead of failing to bind.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  install_routes(server, runner, dialogs, embedded_assets());

  int port = options->port;
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
    if (port < 0) {
      std::cerr << "torvanelis-test-host: cannot listen on 127.0.0.1\n";
      return 1;
    }
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    std::cerr << "torvanelis-test-host: cannot listen on 127.0.0.1:" << port << "\n";
    return 1;
  }
  std::cout << "listening http://127.0.0.1:" << port << std::endl;

  std::atomic<bool> signalled{false};
  std::atomic<bool> finished{false};
  std::thread stopper([&] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    signalled = true;
    // Before the server waits for the calls in progress: a write waiting for a lease
    // that is never let go would hold it for the kernel's whole lease-break time.
    request_stop();
    // A stop before the server loop has started would be lost: wait until it runs.
    while (!finished && !server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!finished) server.stop();
  });

  const bool listened = server.listen_after_bind();
  finished = true;
  if (!signalled) pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();

  if (!signalled && !listened) {
    std::cerr << "torvanelis-test-host: the server stopped unexpectedly\n";
    return 1;
  }
  return 0;
}
