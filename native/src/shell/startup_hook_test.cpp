// Tests of the start-up hook: it creates the database, and a failed initialisation
// leaves exactly one developer-log line and does not stop the start.
#include "shell/startup_hook.h"

#include <gtest/gtest.h>

#include <regex>

#include "store/database.h"
#include "store/test_folder.h"
#include "commands/test_application.h"
#include "commands/developer_log.h"
#include "commands/dispatch.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

TEST(StartupHook, FirstStartCreatesTheFolderAndTheDatabase) {
  test::TempFolder temp;
  const fs::path folder = temp / "com.torvanelis.quamo";
  auto app = test::make_application(folder);
  setup_application(*app);
  EXPECT_TRUE(fs::is_regular_file(folder / kDatabaseFileName));
  EXPECT_FALSE(fs::exists(folder / kDeveloperLogFileName));
}

TEST(StartupHook, AFailedInitialisationLogsOneLine) {
  test::TempFolder temp;
  const fs::path folder = temp / "com.torvanelis.quamo";
  fs::create_directories(folder / kDatabaseFileName);  // the database file cannot be opened
  auto app = test::make_application(folder);
  setup_application(*app);
  const std::string log = test::file_bytes(folder / kDeveloperLogFileName);
  EXPECT_TRUE(
      std::regex_match(log, std::regex("occurred_at=[0-9]+\terror_code=DB_INIT_FAILED\toperation=startup\n")))
      << log;
}

TEST(StartupHook, AnUnresolvableFolderStartsAnyway) {
  // Nothing can be created or logged: the hook returns, and the commands that follow run
  // and answer their own failure.
  auto app = test::make_unresolvable_application();
  EXPECT_NO_THROW(setup_application(*app));
  auto outcome = dispatch_command(*app, "get_app_info", "{}");
  ASSERT_TRUE(outcome.has_value());
  EXPECT_FALSE(outcome->ok);
  EXPECT_EQ(outcome->json, R"("アプリ情報を確認できませんでした。アプリを再起動してください。")");
}

}  // namespace
}  // namespace tv
