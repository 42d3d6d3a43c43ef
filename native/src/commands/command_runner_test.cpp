// Tests of the command runner: a dialog command whose worker cannot start answers its own
// failure at once, logs it, and leaves the runner able to run and finish later tasks.
#include "commands/command_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <system_error>

#include <nlohmann/json.hpp>

#include "store/test_folder.h"
#include "commands/test_application.h"
#include "commands/command_call.h"
#include "commands/developer_log.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

std::string code_of(const CommandOutcome& outcome) {
  const auto error = nlohmann::json::parse(outcome.json, nullptr, false);
  return error.is_object() && error.contains("code") ? error["code"].get<std::string>() : outcome.json;
}

// Refuses to start the first `failures` tasks as std::thread does when the system has no
// thread to give; starts the rest on threads of their own.
CommandRunner::TaskStarter failing_starter(std::shared_ptr<std::atomic<int>> failures) {
  return [failures](std::function<void()> task) {
    if (failures->fetch_sub(1) > 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    CommandRunner::start_detached_thread(std::move(task));
  };
}

TEST(CommandRunner, ADialogCommandWhoseWorkerCannotStartAnswersItsFailureAndLogsIt) {
  test::TempFolder temp;
  auto app = test::make_application(temp.path());
  struct Case {
    const char* command;
    const char* args;
    const char* code;
  };
  const Case cases[] = {
      {"export_support_records_csv", R"({"filters":{}})", "CSV_EXPORT_FAILED"},
      {"create_backup", "{}", "BACKUP_CREATE_FAILED"},
      {"inspect_backup", "{}", "BACKUP_DIALOG_PATH_FAILED"},
  };
  auto failures = std::make_shared<std::atomic<int>>(3);
  std::string expected_log;
  {
    CommandRunner runner(*app, failing_starter(failures));
    for (const Case& c : cases) {
      int answers = 0;
      CommandOutcome answer;
      runner.submit(c.command, c.args, [&](CommandOutcome outcome) {
        ++answers;
        answer = std::move(outcome);
      });
      // Answered at once, on the calling thread, exactly once.
      EXPECT_EQ(answers, 1) << c.command;
      EXPECT_FALSE(answer.ok) << c.command;
      EXPECT_EQ(code_of(answer), c.code) << c.command;
      expected_log += std::string("error_code=") + c.code + "\toperation=" + c.command + "\n";
    }

    // The count was left as it was: a later task runs, and the runner's end waits for it.
    std::promise<CommandOutcome> later;
    runner.submit("inspect_backup", "{}", [&](CommandOutcome outcome) { later.set_value(std::move(outcome)); });
    EXPECT_EQ(code_of(later.get_future().get()), "AUTH_REQUIRED");
  }  // the destructor returns: no task is counted that never ran

  std::string log = test::file_bytes(temp / std::string(kDeveloperLogFileName));
  std::string without_times;
  for (std::size_t at = 0; (at = log.find("error_code=", at)) != std::string::npos;) {
    const std::size_t end = log.find('\n', at);
    without_times += log.substr(at, end - at + 1);
    at = end;
  }
  EXPECT_EQ(without_times, expected_log);
}

}  // namespace
}  // namespace tv
