// Tests of the choice lists: each list in its order, the exact category check, the
// database failure that comes before it, and the label lookup with its exact matching.
#include "store/choices.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "store/database.h"
#include "store/store_test.h"

namespace tv {
namespace {

using Option = std::tuple<std::string, std::string, std::int64_t>;  // code, label, sort order

// Runs each test on a store that holds the seeded options plus one inactive row, with db_ as the
// connection for direct lookups. The list function takes the data folder instead and opens its own
// connection.
class ChoicesTest : public test::StoreTest {
 protected:
  void SetUp() override {
    db_.emplace(connect());
    // An inactive option beside the seeded ones: never served nor found.
    auto extra = db_->exec(
        "INSERT INTO choice_options (category, code, label, sort_order, is_active) "
        "VALUES ('attendance', 'other', 'その他', 0, 0)");
    ASSERT_TRUE(extra.has_value()) << extra.error().detail;
  }

  std::optional<Connection> db_;
};

TEST_F(ChoicesTest, ListsTheActiveOptionsOfACategoryInSortOrder) {
  // The expected rows stand in sort order, and the vectors are compared whole, so a missing, extra
  // or misplaced option fails. The inactive row has sort order 0 and would come first in the
  // attendance list if it were served.
  const std::pair<std::string, std::vector<Option>> cases[] = {
      {"attendance",
       {{"present", "出席", 1}, {"absent", "欠席", 2}, {"late", "遅刻", 3}, {"leave_early", "早退", 4},
        {"remote", "在宅", 5}}},
      {"condition", {{"good", "良好", 1}, {"normal", "普通", 2}, {"slightly_unwell", "やや不調", 3},
                     {"unwell", "不調", 4}}},
      {"mood", {{"stable", "安定", 1}, {"normal", "普通", 2}, {"anxious", "不安", 3}, {"depressed", "落ち込み", 4},
                {"excited", "興奮", 5}, {"other", "その他", 6}}},
  };
  for (const auto& [category, expected] : cases) {
    auto listed = db_list_choice_options(data_folder_, category);
    ASSERT_TRUE(listed.has_value()) << category << ": " << listed.error().message;
    std::vector<Option> got;
    for (const auto& option : *listed) {
      EXPECT_EQ(option.category, category);
      got.emplace_back(option.code, option.label, option.sort_order);
    }
    EXPECT_EQ(got, expected) << category;
  }
}

TEST_F(ChoicesTest, RefusesAnyOtherCategoryUntrimmedAndCaseSensitive) {
  // The cases cover letter case, a space before or after, the empty text, the full-width space
  // U+3000 and a word that names no list.
  for (const char* category : {"Attendance", "attendance ", "", " mood", "condition\u3000", "MOOD", "staff"}) {
    auto listed = db_list_choice_options(data_folder_, category);
    ASSERT_FALSE(listed.has_value()) << '"' << category << '"';
    EXPECT_EQ(listed.error().kind, RecordErrorKind::Invalid);
    EXPECT_EQ(listed.error().message, "選択肢の種類を確認してください。");
  }
}

TEST(ChoicesDatabaseTest, AStoreThatCannotBeOpenedWinsOverAWrongCategory) {
  auto data_folder = test::unresolvable_data_folder();
  // The valid category shows that the store really fails to open; the misspelled one must then
  // give the same Database error and not Invalid, which holds only while opening comes before the
  // category check.
  for (const char* category : {"attendance", "Attendance"}) {
    auto listed = db_list_choice_options(data_folder, category);
    ASSERT_FALSE(listed.has_value());
    EXPECT_EQ(listed.error().kind, RecordErrorKind::Database) << category;
  }
}

TEST_F(ChoicesTest, FindsTheLabelOfAnActiveOptionOnly) {
  EXPECT_EQ(find_choice_label(*db_, "attendance", "present").value_or(""), "出席");
  EXPECT_EQ(find_choice_label(*db_, "condition", "normal").value_or(""), "普通");
  EXPECT_EQ(find_choice_label(*db_, "mood", "excited").value_or(""), "興奮");

  // The code "other" is active in the mood list but inactive under attendance, so its refusal
  // shows that both the category and the active flag take part in the match. Each refusal is
  // Invalid with the same message, whatever the reason.
  const std::pair<const char*, const char*> refused[] = {
      {"condition", "present"},   // a code of another list
      {"attendance", "Present"},  // another letter case
      {"attendance", " present"},
      {"Attendance", "present"},
      {"attendance", ""},
      {"attendance", "other"},    // inactive
  };
  for (const auto& [category, code] : refused) {
    auto label = find_choice_label(*db_, category, code);
    ASSERT_FALSE(label.has_value()) << category << " / " << code;
    EXPECT_EQ(label.error().kind, RecordErrorKind::Invalid);
    EXPECT_EQ(label.error().message, "選択肢を確認してください。");
  }
}

TEST_F(ChoicesTest, FindReadsWhatTheCallersTransactionSees) {
  auto tx = Transaction::begin(*db_, Transaction::Mode::Immediate);
  ASSERT_TRUE(tx.has_value());
  ASSERT_TRUE(db_->exec("UPDATE choice_options SET label = '出所' WHERE category = 'attendance' AND code = 'present'")
                  .has_value());
  // The new label is not committed yet, so only the connection that made the change can see it. A
  // lookup that opened its own connection would still find the old label.
  EXPECT_EQ(find_choice_label(*db_, "attendance", "present").value_or(""), "出所");
  // The lookup must leave the caller's transaction open; otherwise the rollback below would have
  // nothing left to undo.
  EXPECT_FALSE(db_->autocommit());
  tx->rollback();
  EXPECT_EQ(find_choice_label(*db_, "attendance", "present").value_or(""), "出席");
}

TEST_F(ChoicesTest, FindOnAStoreWithoutTheTableIsADatabaseFailure) {
  // This opens a separate database file that has no choice_options table, so the query itself
  // fails. That must be reported as Database, since Invalid would blame the chosen code for a
  // broken store.
  auto bare = open_connection(folder_ / "bare.sqlite3");
  ASSERT_TRUE(bare.has_value());
  auto label = find_choice_label(*bare, "attendance", "present");
  ASSERT_FALSE(label.has_value());
  EXPECT_EQ(label.error().kind, RecordErrorKind::Database);
}

}  // namespace
}  // namespace tv
