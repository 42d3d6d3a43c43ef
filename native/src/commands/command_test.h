// A fixture for the command tests: an application on a fresh data folder whose file
// dialogs are scripted by the test, commands called through the dispatcher with their
// replies and errors as JSON, the developer log read back, and the password and first
// staff member that most commands need set up. Header-only; for tests alone.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/scripted_dialogs.h"
#include "commands/application.h"
#include "commands/dispatch.h"
#include "commands/test_application.h"
#include "store/test_folder.h"

namespace tv::test {

// The password the tests set up; it meets every password rule.
inline constexpr const char* kTestPassword = "Correct-Horse-42";

class CommandTest : public ::testing::Test {
 protected:
  using json = nlohmann::json;

  // The data folder is `subfolder` of the test's temporary folder (which need not exist
  // yet), or that folder itself when none is given.
  explicit CommandTest(const std::filesystem::path& subfolder = {})
      : data_(subfolder.empty() ? folder_.path() : folder_ / subfolder) {}

  // The command's outcome; a name that is no command fails the test.
  CommandOutcome call(std::string_view name, const json& args = json::object()) {
    return call_text(name, args.dump());
  }
  // The same with the argument text as it is, JSON or not.
  CommandOutcome call_text(std::string_view name, std::string_view args) {
    auto outcome = dispatch_command(*app_, name, args);
    EXPECT_TRUE(outcome.has_value()) << name;
    return outcome.value_or(CommandOutcome{});
  }
  // The reply of a command that must succeed.
  json value(std::string_view name, const json& args = json::object()) {
    CommandOutcome outcome = call(name, args);
    EXPECT_TRUE(outcome.ok) << name << ": " << outcome.json;
    return json::parse(outcome.json);
  }
  // The error of a command that must fail.
  json error(std::string_view name, const json& args = json::object()) {
    CommandOutcome outcome = call(name, args);
    EXPECT_FALSE(outcome.ok) << name << ": " << outcome.json;
    return json::parse(outcome.json);
  }

  // Sets up kTestPassword, which also unlocks the application.
  CommandOutcome setup_password() {
    return call("setup_password", {{"input", {{"password", kTestPassword}, {"passwordConfirmation", kTestPassword}}}});
  }
  // A staff member's input with an empty code (one is generated) and sort order 1.
  static json staff_input(const std::string& name, bool archived = false) {
    return {{"staffCode", ""}, {"displayName", name}, {"sortOrder", 1}, {"memo", ""}, {"isArchived", archived}};
  }
  // The first staff member, who becomes the current operator.
  CommandOutcome create_initial_staff(const std::string& name = "山田") {
    return call("create_initial_staff_member", {{"input", staff_input(name)}});
  }

  // The data folder's developer log, whole; empty when there is none.
  std::string developer_log() const { return file_bytes(data_ / "developer.log"); }
  // The log lines without their time, one "code operation" per line.
  std::vector<std::string> logged() const {
    std::vector<std::string> lines;
    std::istringstream in(developer_log());
    for (std::string line; std::getline(in, line);) {
      auto code = line.find("\terror_code=");
      auto op = line.find("\toperation=");
      lines.push_back(line.substr(code + 12, op - code - 12) + " " + line.substr(op + 11));
    }
    return lines;
  }

  Application& app() { return *app_; }

  TempFolder folder_;
  const std::filesystem::path data_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<Application> app_ = make_application(data_, dialogs_);
};

}  // namespace tv::test
