// Runs command calls on the command thread and on dialog workers (see command_runner.h).
#include "commands/command_runner.h"

#include <memory>

#include "commands/application.h"

namespace tv {

namespace {

CommandOutcome run_one(Application& app, const std::string& name, const std::string& args_json) {
  auto outcome = dispatch_command(app, name, args_json);
  return outcome ? std::move(*outcome) : not_found_error(name);
}

}  // namespace

void CommandRunner::start_detached_thread(std::function<void()> task) { std::thread(std::move(task)).detach(); }

CommandRunner::CommandRunner(Application& app, TaskStarter start_task)
    : app_(app), start_task_(std::move(start_task)), command_thread_([this] { command_loop(); }) {}

CommandRunner::~CommandRunner() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  command_thread_.join();
  std::unique_lock<std::mutex> lock(mutex_);
  tasks_done_.wait(lock, [this] { return running_tasks_ == 0; });
}

void CommandRunner::submit(std::string name, std::string args_json, Done done) {
  if (!is_known_command(name)) {
    done(not_found_error(name));
    return;
  }
  if (is_dialog_command(name)) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      ++running_tasks_;
    }
    // A detached worker per dialog command; the destructor waits for the count to drop.
    // The call is shared, so that its `done` is still at hand when the worker cannot start.
    auto call = std::make_shared<Call>(Call{std::move(name), std::move(args_json), std::move(done)});
    bool started = false;
    try {
      start_task_([this, call] {
        call->done(run_one(app_, call->name, call->args_json));
        task_finished();
      });
      started = true;
    } catch (...) {
    }
    if (!started) {
      task_finished();
      call->done(dialog_task_failure(app_, call->name));
    }
    return;
  }
  {
    std::lock_guard<std::mutex> guard(mutex_);
    queue_.push_back({std::move(name), std::move(args_json), std::move(done)});
  }
  wake_.notify_one();
}

void CommandRunner::task_finished() {
  std::lock_guard<std::mutex> guard(mutex_);
  --running_tasks_;
  tasks_done_.notify_all();  // under the lock: the runner cannot go away before we let go
}

void CommandRunner::command_loop() {
  for (;;) {
    Call call;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and every queued call has been answered
      call = std::move(queue_.front());
      queue_.pop_front();
    }
    call.done(run_one(app_, call.name, call.args_json));
  }
}

}  // namespace tv
