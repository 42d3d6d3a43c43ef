// Tests of the support-record filters: trimming (white space only is no filter), the
// user id kept only above 0, the accepted month forms, and the month checked before the
// record date.
#include "store/record_filters.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace tv {
namespace {

constexpr const char* kMonthMessage = "対象月を正しい形式で入力してください。";
constexpr const char* kDateMessage = "記録日を正しい日付で入力してください。";

SupportRecordFilters month_only(std::string month) { return {std::move(month), std::nullopt, std::nullopt, std::nullopt}; }

TEST(NormalizeSupportRecordFilters, AcceptsSevenByteYearDashMonthAndKeepsTheTextAsGiven) {
  struct Case {
    const char* month;
    bool valid;
  };
  const Case cases[] = {
      {"2024-05", true},
      {"2024-12", true},
      {"+2024-5", true},     // 7 bytes with signs: passes, then matches no record date
      {"2024-+5", true},
      {"0001-01", true},
      {"24-0005", true},     // any split of the 7 bytes, leading zeros allowed
      {"2024-5", false},     // 6 bytes
      {"2024-05-01", false},
      {"0000-01", false},    // year must be above 0
      {"2024-00", false},
      {"2024-13", false},
      {"2024--1", false},    // three parts
      {"2024/05", false},    // one part
      {"-2024-5", false},
      {"2024-+-", false},
      {"+-2024-", false},
      {"++024-1", false},    // two signs
      {"2024-a5", false},
      {"２０２４-5", false},  // full-width digits
      {"2024 05", false},
      {"2024-1 ", false},    // trimmed to 6 bytes
  };
  for (const Case& c : cases) {
    auto result = normalize_support_record_filters(month_only(c.month));
    if (c.valid) {
      ASSERT_TRUE(result.has_value()) << c.month;
      EXPECT_EQ(result->month, std::optional<std::string>(c.month)) << c.month;
    } else {
      ASSERT_FALSE(result.has_value()) << c.month;
      EXPECT_EQ(result.error().kind, RecordErrorKind::Invalid) << c.month;
      EXPECT_EQ(result.error().message, kMonthMessage) << c.month;
    }
  }
}

TEST(NormalizeSupportRecordFilters, TrimsTextsAndDropsEmptyOnes) {
  auto result = normalize_support_record_filters(
      {"\u3000 2024-05\t", std::string(" 2024-05-10 "), std::int64_t{3}, std::string("\u3000present\n")});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->month, std::optional<std::string>("2024-05"));
  EXPECT_EQ(result->record_date, std::optional<std::string>("2024-05-10"));
  EXPECT_EQ(result->user_id, std::optional<std::int64_t>(3));
  EXPECT_EQ(result->attendance_code, std::optional<std::string>("present"));

  auto blank = normalize_support_record_filters(
      {std::string("  "), std::string("\u3000\u3000"), std::nullopt, std::string("\t\r\n")});
  ASSERT_TRUE(blank.has_value());
  EXPECT_FALSE(blank->month);
  EXPECT_FALSE(blank->record_date);
  EXPECT_FALSE(blank->user_id);
  EXPECT_FALSE(blank->attendance_code);
}

TEST(NormalizeSupportRecordFilters, KeepsOnlyAUserIdAboveZero) {
  for (std::int64_t id : {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()}) {
    auto result = normalize_support_record_filters({std::nullopt, std::nullopt, id, std::nullopt});
    ASSERT_TRUE(result.has_value()) << id;
    EXPECT_FALSE(result->user_id) << id;
  }
  auto one = normalize_support_record_filters({std::nullopt, std::nullopt, std::int64_t{1}, std::nullopt});
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->user_id, std::optional<std::int64_t>(1));
}

TEST(NormalizeSupportRecordFilters, ChecksTheRecordDateAfterTheMonth) {
  auto bad_date = normalize_support_record_filters({std::nullopt, std::string("2024-02-30"), std::nullopt, std::nullopt});
  ASSERT_FALSE(bad_date.has_value());
  EXPECT_EQ(bad_date.error().message, kDateMessage);

  auto both_bad = normalize_support_record_filters({std::string("2024-5"), std::string("2024-02-30"), std::nullopt, std::nullopt});
  ASSERT_FALSE(both_bad.has_value());
  EXPECT_EQ(both_bad.error().message, kMonthMessage);

  // The attendance code is not checked: an unknown one simply matches nothing.
  auto any_code = normalize_support_record_filters({std::nullopt, std::nullopt, std::nullopt, std::string("no such")});
  ASSERT_TRUE(any_code.has_value());
  EXPECT_EQ(any_code->attendance_code, std::optional<std::string>("no such"));
}

}  // namespace
}  // namespace tv
