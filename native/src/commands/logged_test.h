// A test fixture for code that writes the developer log: an application on a fresh data
// folder, and that folder's log read back whole or as its lines without their times.
// Header-only; for tests alone.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commands/test_application.h"
#include "store/test_folder.h"

namespace tv::test {

class LoggedTest : public ::testing::Test {
 protected:
  std::string log() const {
    std::ifstream in(folder_.path() / "developer.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The log lines without their time, one "code operation" per line.
  std::vector<std::string> logged() const {
    std::vector<std::string> lines;
    std::istringstream in(log());
    for (std::string line; std::getline(in, line);) {
      auto code = line.find("\terror_code=");
      auto op = line.find("\toperation=");
      lines.push_back(line.substr(code + 12, op - code - 12) + " " + line.substr(op + 11));
    }
    return lines;
  }
  const Application& app() { return (*app_); }

  TempFolder folder_;
  std::unique_ptr<Application> app_ = make_application(folder_.path());
};

}  // namespace tv::test
