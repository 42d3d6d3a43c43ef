// The error objects handed to the page, a failure that is also logged, and the
// developer log itself.
#include "commands/command_error.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/test_clock.h"
#include "commands/command_test.h"
#include "commands/developer_log.h"

namespace tv {
namespace {

using CommandErrorTest = test::CommandTest;

TEST_F(CommandErrorTest, ErrorObjectsPutCodeBeforeMessage) {
  EXPECT_EQ(command_error_to_invoke_error({"X_Y", "a\"b\\c\n"}), R"({"code":"X_Y","message":"a\"b\\c\n"})");
  EXPECT_EQ(async_command_error_to_invoke_error({"Z", "日本"}), R"({"code":"Z","message":"日本"})");
}

TEST_F(CommandErrorTest, LoggedErrorAnswersItsCodeAndLogsItWithTheOperation) {
  EXPECT_EQ(logged_error(app(), "DB_INIT_FAILED", "初期設定", "get_database_status"),
            (CommandError{"DB_INIT_FAILED", "初期設定"}));
  EXPECT_EQ(logged(), std::vector<std::string>{"DB_INIT_FAILED get_database_status"});
}

TEST(DeveloperLogTest, LineFormat) {
  EXPECT_EQ(developer_log_line("17", "DB_INIT_FAILED", "startup"),
            "occurred_at=17\terror_code=DB_INIT_FAILED\toperation=startup\n");
}

// The seconds of the program's clock, and "0" for a clock before 1970.
TEST_F(CommandErrorTest, LogLinesCarryTheSecondsOfTheClock) {
  test::TestClock clock(test::TestClock::time_point(std::chrono::milliseconds(1'800'000'000'999)));
  write_developer_log(app(), "ONE", "first");
  clock.set(test::TestClock::time_point(std::chrono::seconds(-1)));
  write_developer_log(app(), "TWO", "second");
  EXPECT_EQ(developer_log(),
            "occurred_at=1800000000\terror_code=ONE\toperation=first\n"
            "occurred_at=0\terror_code=TWO\toperation=second\n");
}

TEST_F(CommandErrorTest, LogIsAppendedAndItsFolderCreated) {
  auto nested = test::make_application(folder_.path() / "a" / "b");
  write_developer_log(*nested, "ONE", "first");
  write_developer_log(*nested, "TWO", "second");
  std::ifstream in(folder_.path() / "a" / "b" / "developer.log");
  std::string first, second, third;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_NE(first.find("\terror_code=ONE\toperation=first"), std::string::npos);
  EXPECT_NE(second.find("\terror_code=TWO\toperation=second"), std::string::npos);
  EXPECT_FALSE(std::getline(in, third));
}

TEST_F(CommandErrorTest, LogFailuresAreIgnored) {
  // The log's folder cannot be made (a file stands where it would go), or no folder can
  // be named: the write returns without a word and leaves everything as it was.
  std::ofstream(folder_.path() / "file") << "x";
  auto blocked = test::make_application(folder_.path() / "file" / "sub");
  EXPECT_NO_THROW(write_developer_log(*blocked, "X", "y"));
  auto unresolved = test::make_unresolvable_application();
  EXPECT_NO_THROW(write_developer_log(*unresolved, "X", "y"));
  EXPECT_EQ(test::names_in(folder_.path()), std::vector<std::string>{"file"});
  EXPECT_EQ(test::file_bytes(folder_.path() / "file"), "x");
}

}  // namespace
}  // namespace tv
