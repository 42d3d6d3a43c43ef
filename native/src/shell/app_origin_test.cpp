// Tests of the origin check that decides which pages may be shown and may call commands.
#include "shell/app_origin.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(AppOrigin, AcceptsOnlyTheApplicationsOwnOrigin) {
  const std::pair<std::string, bool> cases[] = {
      {"torvanelis://app/index.html", true},
      {"torvanelis://app/", true},
      {"torvanelis://app/assets/index.js?v=1#top", true},
      {"torvanelis://app", false},
      {"torvanelis://app:80/index.html", false},
      {"torvanelis://user@app/index.html", false},
      {"torvanelis://application/index.html", false},
      {"torvanelis://app.example/index.html", false},
      {"torvanelis://other/index.html", false},
      {"torvanelis:app/index.html", false},
      {"https://app/index.html", false},
      {"file:///tmp/torvanelis://app/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [uri, expected] : cases) {
    EXPECT_EQ(is_app_origin(uri), expected) << uri;
  }
}

TEST(AppOrigin, PathOfAnAddressLeavesOutQueryAndFragment) {
  EXPECT_EQ(app_path_of("torvanelis://app/index.html"), "/index.html");
  EXPECT_EQ(app_path_of("torvanelis://app/"), "/");
  // The cut falls at whichever of "?" and "#" comes first. In the next case that is the "#", so
  // the "?x" behind it goes with the fragment.
  EXPECT_EQ(app_path_of("torvanelis://app/assets/a.js?x=1"), "/assets/a.js");
  EXPECT_EQ(app_path_of("torvanelis://app/assets/a.css#f?x"), "/assets/a.css");
  // "%69" is an escaped "i" and stays as written.
  EXPECT_EQ(app_path_of("torvanelis://app/%69ndex.html"), "/%69ndex.html");
  EXPECT_EQ(app_path_of("torvanelis://other/index.html"), std::nullopt);
}

}  // namespace
}  // namespace tv
