// The archive-reason check: trimming, emptiness, the 200-character limit.
#include "store/archive_reason.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

// Builds reasons of an exact length to test both sides of the limit, in one-byte and three-byte
// characters.
std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(ArchiveReasonTest, TrimsAndLimitsByCharacters) {
  EXPECT_EQ(validate_archive_reason("\u3000退所のため "), "退所のため");
  // 200 characters but 600 bytes, so a limit counted in bytes would refuse it.
  EXPECT_EQ(validate_archive_reason(repeat("あ", 200)), repeat("あ", 200));
  // 202 characters as given, 200 once trimmed: the limit applies to the trimmed text.
  EXPECT_EQ(validate_archive_reason(" " + repeat("a", 200) + " "), repeat("a", 200));
  EXPECT_EQ(validate_archive_reason(repeat("あ", 201)).error(), "無効化理由は200文字以内で入力してください。");
  EXPECT_EQ(validate_archive_reason(" \u3000\t").error(), "無効化理由を入力してください。");
  EXPECT_EQ(validate_archive_reason("").error(), "無効化理由を入力してください。");
}

}  // namespace
}  // namespace tv
