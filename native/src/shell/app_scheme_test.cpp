// Tests of what the application's scheme answers: the embedded page's files with their
// MIME types, and nothing for anything else.
#include "shell/app_scheme.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(AppScheme, ServesThePageDocumentWithItsType) {
  auto answer = answer_app_request(embedded_assets(), "torvanelis://app/index.html");
  ASSERT_TRUE(answer.has_value());
  // The right side is an optional, so a failed lookup would also make this comparison fail.
  EXPECT_EQ(answer->body, lookup_asset(embedded_assets(), "/index.html"));
  // Equality with lookup_asset alone would hold if both gave the same unusable bytes; finding
  // readable markup shows that the body really is the unpacked page.
  EXPECT_NE(answer->body.find("id=\"app\""), std::string::npos);
  EXPECT_EQ(answer->mime_type, "text/html; charset=utf-8");

  auto with_query = answer_app_request(embedded_assets(), "torvanelis://app/index.html?reload=1");
  ASSERT_TRUE(with_query.has_value());
  EXPECT_EQ(with_query->body, answer->body);
}

TEST(AppScheme, ServesEveryEmbeddedFile) {
  for (const EmbeddedAsset& asset : embedded_assets()) {
    // The table's paths bring their own leading "/", so the origin is written here without one.
    auto answer = answer_app_request(embedded_assets(), "torvanelis://app" + std::string(asset.path));
    ASSERT_TRUE(answer.has_value()) << asset.path;
    EXPECT_EQ(answer->body.size(), asset.unpacked_size) << asset.path;
    EXPECT_EQ(answer->mime_type, asset_mime_type(asset.path)) << asset.path;
  }
}

TEST(AppScheme, AnswersNothingOutsideTheTable) {
  // The first four are of the right origin and fail in the table: "/" is not turned into the start
  // page, letter case counts, and "%69" is not decoded. The last two are stopped earlier, by the
  // origin test.
  for (const char* uri :
       {"torvanelis://app/", "torvanelis://app/missing.html", "torvanelis://app/INDEX.HTML",
        "torvanelis://app/%69ndex.html", "torvanelis://other/index.html", "torvanelis://app:1/index.html"}) {
    EXPECT_FALSE(answer_app_request(embedded_assets(), uri).has_value()) << uri;
  }
}

TEST(AppScheme, AnswersNothingForAFileThatDoesNotUnpack) {
  static const unsigned char broken[] = {0xff, 0x00, 0x13, 0x37};
  // The path matches the request, so the lookup finds the entry and the empty answer comes from
  // the unpacking, not from a missing file.
  const EmbeddedAsset table[] = {{"/index.html", broken, sizeof broken, 413}};
  EXPECT_FALSE(answer_app_request(table, "torvanelis://app/index.html").has_value());
}

}  // namespace
}  // namespace tv
