// Tests of the embedded-file lookup: exact paths only, whole and exact decompression,
// nothing for streams that are broken, cut short or of another size.
#include "config/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tv {
namespace {

std::vector<unsigned char> brotli(const std::string& text) {
  // `size` goes in as the buffer's capacity and comes back as the length of the stream, so the
  // resize below cuts off the unused tail.
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot be used
  // in a function that returns one.
  EXPECT_TRUE(BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

std::string page_text() {
  std::string text = "<!doctype html><html><head><title>トルバネル</title></head><body>";
  for (int i = 0; i < 200; ++i) text += "<p>支援記録 " + std::to_string(i) + "</p>";
  return text + "</body></html>";
}

// The entries of `table_` point into the byte vectors beside it, so a vector must not be resized
// or reassigned once the table is built.
class AssetTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = page_text();
    packed_ = brotli(page_);
    empty_ = brotli("");
    // With half the stream the decoder still wants input when it runs out, so it never reports
    // success.
    truncated_.assign(packed_.begin(), packed_.begin() + packed_.size() / 2);
    corrupt_ = packed_;
    // Leaves the first two bytes alone and overwrites the following ones up to index 39, or up to
    // the end of a shorter stream.
    for (std::size_t i = 2; i < corrupt_.size() && i < 40; ++i) corrupt_[i] = 0xff;
    trailing_ = packed_;
    trailing_.push_back(0x00);
    // short.css records one byte more than the stream yields, so decoding succeeds but the total
    // differs. long.css records one byte less, so the output buffer fills before the stream ends.
    // trailing.css decodes fully but leaves one input byte unread.
    table_ = {
        {"/index.html", packed_.data(), packed_.size(), page_.size()},
        {"/assets/empty.js", empty_.data(), empty_.size(), 0},
        {"/assets/corrupt.js", corrupt_.data(), corrupt_.size(), page_.size()},
        {"/assets/truncated.js", truncated_.data(), truncated_.size(), page_.size()},
        {"/assets/short.css", packed_.data(), packed_.size(), page_.size() + 1},
        {"/assets/long.css", packed_.data(), packed_.size(), page_.size() - 1},
        {"/assets/trailing.css", trailing_.data(), trailing_.size(), page_.size()},
    };
  }

  std::string page_;
  std::vector<unsigned char> packed_, empty_, truncated_, corrupt_, trailing_;
  std::vector<EmbeddedAsset> table_;
};

TEST_F(AssetTableTest, AnswersAStoredFileDecompressedWhole) {
  ASSERT_LT(packed_.size(), page_.size());
  auto page = lookup_asset(table_, "/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(*page, page_);

  // An empty stored file must come back as a present, empty string; an absent value would mean
  // that the path is unknown or the stream is bad.
  auto empty = lookup_asset(table_, "/assets/empty.js");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, "");
}

TEST_F(AssetTableTest, RefusesStreamsThatDoNotUnpackToTheirRecordedSize) {
  // All five paths are in the table, so the refusal comes from the decompression and not from the
  // path match.
  for (const char* path : {"/assets/corrupt.js", "/assets/truncated.js", "/assets/short.css",
                           "/assets/long.css", "/assets/trailing.css"}) {
    EXPECT_FALSE(lookup_asset(table_, path).has_value()) << path;
  }
}

TEST_F(AssetTableTest, MatchesOnlyTheExactPath) {
  // Paths are not normalised: "/" does not fall back to the index page, and case, a trailing slash
  // or a trailing space makes a different path.
  for (const char* path : {"", "/", "index.html", "/INDEX.html", "/index.HTML", "/index.html/",
                           "/index.html ", "/index.htm", "/assets/", "/assets/missing.js"}) {
    EXPECT_FALSE(lookup_asset(table_, path).has_value()) << '"' << path << '"';
  }
  EXPECT_FALSE(lookup_asset({}, "/index.html").has_value());
}

TEST(AssetMimeTypeTest, ChoosesByExtension) {
  struct Case {
    const char* path;
    const char* mime;
  };
  // Unlike the lookup, the extension ignores case, so "/LOGO.PNG" is a PNG. Only the end of the
  // path counts: "/data.json.js" is a script, and "/html" has no dot and gets the fallback type.
  const Case cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-B6fZtpKL.js", "text/javascript; charset=utf-8"},
      {"/assets/index-BZnSALOO.css", "text/css; charset=utf-8"},
      {"/icons/32x32.png", "image/png"},
      {"/logo.svg", "image/svg+xml"},
      {"/favicon.ico", "image/x-icon"},
      {"/manifest.json", "application/json"},
      {"/LOGO.PNG", "image/png"},
      {"/data.json.js", "text/javascript; charset=utf-8"},
      {"/archive.tar.gz", "application/octet-stream"},
      {"/assets/", "application/octet-stream"},
      {"/README", "application/octet-stream"},
      {"/html", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(asset_mime_type(c.path), c.mime) << c.path;
}

}  // namespace
}  // namespace tv
