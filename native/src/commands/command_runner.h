// Runs command calls as the window runs them: synchronous commands one at a time, in
// arrival order, on one command thread; each dialog command as a task on a worker thread
// of its own, so that a dialog never holds up other commands. Shared by the GTK shell and
// the test host.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "commands/dispatch.h"

namespace tv {

class Application;

class CommandRunner {
 public:
  using Done = std::function<void(CommandOutcome)>;
  // Starts `task` on a new thread of its own and returns without waiting for it; throws
  // std::system_error when no thread can be made. Replaced by tests that make it fail.
  using TaskStarter = std::function<void(std::function<void()> task)>;

  // The default TaskStarter: a detached std::thread.
  static void start_detached_thread(std::function<void()> task);

  explicit CommandRunner(Application& app, TaskStarter start_task = start_detached_thread);
  // Waits for the command thread to finish its queue and for every dialog task.
  ~CommandRunner();
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;

  // Queues one call. `done` is called exactly once, on the command thread or on the
  // task's worker (an unknown name, or a dialog command whose worker cannot start: at
  // once, on the calling thread); it must hand the answer to its own thread if it needs
  // one. Nothing that goes wrong in starting a worker leaves this function as an
  // exception: the caller may be a C callback.
  void submit(std::string name, std::string args_json, Done done);

 private:
  struct Call {
    std::string name;
    std::string args_json;
    Done done;
  };
  void command_loop();

  void task_finished();

  Application& app_;
  TaskStarter start_task_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Call> queue_;
  bool stopping_ = false;
  std::condition_variable tasks_done_;
  int running_tasks_ = 0;
  std::thread command_thread_;
};

}  // namespace tv
