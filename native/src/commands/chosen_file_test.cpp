// The path behind a dialog's answer: only local file URLs and usable paths give one.
// The write of the file is proved end to end by the CSV export's tests.
#include "commands/chosen_file.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tv {
namespace {

TEST(ChosenFileTest, OnlyLocalFileUrlsGiveAPath) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"file:///home/a/b.csv", "/home/a/b.csv"},
      {"file://localhost/home/a/b.csv", "/home/a/b.csv"},
      {"FILE://LocalHost/home/a.csv", "/home/a.csv"},
      {"file:/home/a.csv", "/home/a.csv"},
      {"file:///home/%E6%94%AF%E6%8F%B4.csv", "/home/支援.csv"},
      {"file:///home/100%.csv", "/home/100%.csv"},
      {"file:///home/a.csv?x=1#top", "/home/a.csv"},
      {"file://server/share/a.csv", std::nullopt},
      {"file://localhost.example/a.csv", std::nullopt},
      {"file://", std::nullopt},
      {"file:a.csv", std::nullopt},
      {"file:///a%00b.csv", std::nullopt},
      {"smb://server/share/a.csv", std::nullopt},
      {"/home/a.csv", std::nullopt},
  };
  for (const auto& [url, path] : cases) {
    const auto got = dialog_answer_path(DialogAnswer::uri(url));
    EXPECT_EQ(got.has_value(), path.has_value()) << url;
    if (got && path) {
      EXPECT_EQ(got->string(), *path) << url;
    }
  }
}

TEST(ChosenFileTest, PathsAreTakenAsGivenUnlessEmptyOrCutShortByANul) {
  EXPECT_EQ(dialog_answer_path(DialogAnswer::path("/home/支援 a.csv")), std::filesystem::path("/home/支援 a.csv"));
  EXPECT_EQ(dialog_answer_path(DialogAnswer::path("")), std::nullopt);
  EXPECT_EQ(dialog_answer_path(DialogAnswer::path(std::string("/a.csv\0.txt", 11))), std::nullopt);
  EXPECT_EQ(dialog_answer_path(DialogAnswer::dismissed()), std::nullopt);
}

}  // namespace
}  // namespace tv
