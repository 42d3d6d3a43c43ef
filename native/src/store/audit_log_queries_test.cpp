// Tests of the two audit-log reads: the detail of one entry, and the search with its
// checks, trimming, filters, keyword patterns, order and row limit. Entries are written
// with plain SQL so that their times and ids are chosen by the test.
#include "store/audit_log_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/store_test.h"

namespace tv {
namespace {

// One row of audit_logs as the test writes it.
struct Row {
  // The defaults form a complete entry, so a test sets only the columns it is about.
  std::string occurred_at = "2024-05-01 09:00:00.000";
  std::string summary = "利用者を登録しました。";
  // Names the first staff row that SetUp inserts; a test that changes it to 2 also changes
  // actor_name, which is stored separately.
  std::int64_t actor_staff_id = 1;
  std::string actor_name = "佐藤";
  std::string entity_type = "user";
  // Left unset, this and the other optional fields are written as NULL.
  std::optional<std::int64_t> entity_id;
  std::string action = "create";
  std::optional<std::int64_t> user_id;
  std::optional<std::string> user_name;
  std::optional<std::string> before_data;
  std::optional<std::string> after_data;
  std::optional<std::string> reason;
  std::optional<std::string> record_date;
};

// Gives each test a connection of its own for writing rows. The reads under test open another
// connection to the same data folder, so they see only what has been committed.
class AuditLogQueriesTest : public test::StoreTest {
 protected:
  void SetUp() override {
    db_.emplace(connect());
    // The two staff members that the rows name as actors. One name is Japanese and one is ASCII,
    // which the keyword test uses to check letter case.
    auto staff = db_->exec(
        "INSERT INTO staff_members (id, staff_code, display_name) VALUES "
        "(1, 'STAFF-001', '佐藤'), (2, 'STAFF-002', 'Suzuki')");
    ASSERT_TRUE(staff.has_value()) << staff.error().detail;
  }

  // Writes `row` and answers its id.
  std::int64_t add(const Row& row) {
    // The event type, app version and request id are fixed in the SQL. The remaining thirteen
    // values are bound in the order of ?1 to ?13, which must match the argument list below.
    auto stmt = prepare_bound(
        *db_,
        "INSERT INTO audit_logs (event_type, entity_type, entity_id, action, actor_staff_id, "
        "actor_staff_name_snapshot, occurred_at, summary, before_data, after_data, reason, "
        "app_version, record_date, user_id, user_display_name_snapshot, request_id) VALUES "
        "('test.event', ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, '1.0.0', ?11, ?12, ?13, 'audit-1')",
        row.entity_type, row.entity_id, row.action, row.actor_staff_id, row.actor_name, row.occurred_at,
        row.summary, row.before_data, row.after_data, row.reason, row.record_date, row.user_id,
        row.user_name);
    EXPECT_TRUE(stmt.has_value()) << stmt.error().detail;
    // EXPECT_TRUE records a failure but carries on, so this return keeps the statement from being
    // used when it does not exist. ASSERT_TRUE cannot be used here, as it needs a function
    // returning void.
    if (!stmt) return -1;
    auto done = stmt->run();
    EXPECT_TRUE(done.has_value()) << done.error().detail;
    // Correct only because this connection has just made the insertion; the value belongs to the
    // connection.
    return db_->last_insert_rowid();
  }

  // The ids that the search answers, in its order; empty (with a failure) on an error.
  std::vector<std::int64_t> ids(const AuditLogFilters& filters) {
    // Goes through the public search, so every check on ids also covers the filters' normalisation
    // and the result order.
    auto found = db_list_audit_logs(data_folder_, filters);
    EXPECT_TRUE(found.has_value()) << (found ? "" : found.error().message);
    std::vector<std::int64_t> out;
    if (found) {
      for (const auto& entry : *found) out.push_back(entry.id);
    }
    return out;
  }

  // Optional so that the connection can be opened in SetUp rather than when the fixture is
  // constructed.
  std::optional<Connection> db_;
};

using Ids = std::vector<std::int64_t>;

TEST_F(AuditLogQueriesTest, GetReturnsTheWholeEntry) {
  // The text columns get values that differ from one another, so a reader that mixed up two
  // columns would fail one of the comparisons below.
  Row row;
  row.occurred_at = "2024-05-01 09:15:30.125";
  row.summary = "支援記録を更新しました。";
  row.entity_type = "support_record";
  row.entity_id = 42;
  row.action = "update";
  row.user_id = 7;
  row.user_name = "山田";
  row.before_data = R"({"気分":"普通"})";
  row.after_data = R"({"気分":"安定"})";
  row.reason = "記入漏れ";
  row.record_date = "2024-04-30";
  const std::int64_t id = add(row);

  auto detail = db_get_audit_log(data_folder_, id);
  ASSERT_TRUE(detail.has_value()) << detail.error().message;
  EXPECT_EQ(detail->id, id);
  EXPECT_EQ(detail->occurred_at, "2024-05-01 09:15:30.125");
  EXPECT_EQ(detail->actor_staff_name_snapshot, "佐藤");
  EXPECT_EQ(detail->entity_type, "support_record");
  EXPECT_EQ(detail->entity_id, 42);
  EXPECT_EQ(detail->action, "update");
  EXPECT_EQ(detail->summary, "支援記録を更新しました。");
  EXPECT_EQ(detail->before_data, R"({"気分":"普通"})");
  EXPECT_EQ(detail->after_data, R"({"気分":"安定"})");
  EXPECT_EQ(detail->reason, "記入漏れ");
  EXPECT_EQ(detail->record_date, "2024-04-30");
  EXPECT_EQ(detail->user_display_name_snapshot, "山田");
  // Comes from the fixed part of the INSERT in add.
  EXPECT_EQ(detail->app_version, "1.0.0");
}

TEST_F(AuditLogQueriesTest, GetOfABareEntryGivesEmptyTextsAndNoEntityId) {
  // The optional fields stay unset, so both reads meet NULL in each of those columns.
  Row row;
  row.entity_type = "restore";
  row.action = "restore";
  const std::int64_t id = add(row);

  auto detail = db_get_audit_log(data_folder_, id);
  ASSERT_TRUE(detail.has_value()) << detail.error().message;
  // A missing entity id stays absent, while the missing texts below become "".
  EXPECT_EQ(detail->entity_id, std::nullopt);
  EXPECT_EQ(detail->before_data, "");
  EXPECT_EQ(detail->after_data, "");
  EXPECT_EQ(detail->reason, "");
  EXPECT_EQ(detail->record_date, "");
  EXPECT_EQ(detail->user_display_name_snapshot, "");

  // The search has its own SELECT list and row reader, so its handling of NULL is checked
  // separately.
  auto listed = db_list_audit_logs(data_folder_, {});
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].entity_id, std::nullopt);
  EXPECT_EQ((*listed)[0].user_display_name_snapshot, "");
}

TEST_F(AuditLogQueriesTest, GetOfAnUnknownIdIsNotFound) {
  // With a row in the table, NotFound must come from the id and not from an empty log.
  add(Row{});
  for (std::int64_t id : {std::int64_t{999}, std::int64_t{0}, std::int64_t{-1}}) {
    auto detail = db_get_audit_log(data_folder_, id);
    ASSERT_FALSE(detail.has_value()) << id;
    EXPECT_EQ(detail.error().kind, AuditErrorKind::NotFound) << id;
  }
}

// A plain TEST, since the fixture would set up a database that opens and this case needs one that
// cannot be.
TEST(AuditLogQueriesDatabaseTest, AStoreThatCannotBeOpenedWinsOverAWrongFilter) {
  auto data_folder = test::unresolvable_data_folder();
  auto detail = db_get_audit_log(data_folder, 1);
  ASSERT_FALSE(detail.has_value());
  EXPECT_EQ(detail.error().kind, AuditErrorKind::Database);

  AuditLogFilters filters;
  // 30 February is no date, so on a store that opens this filter alone would give Invalid.
  // Database as the answer shows that opening comes first.
  filters.start_date = "2024-02-30";
  filters.end_date = "2023-01-01";
  auto listed = db_list_audit_logs(data_folder, filters);
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error().kind, AuditErrorKind::Database);
}

TEST_F(AuditLogQueriesTest, DateChecksComeInOrderAfterTrimming) {
  const std::string start = "開始日を正しい日付で入力してください。";
  const std::string end = "終了日を正しい日付で入力してください。";
  const std::string order = "終了日は開始日以降の日付にしてください。";
  struct Case {
    std::optional<std::string> start_date;
    std::optional<std::string> end_date;
    std::string message;  // "" when the search passes
  };
  const Case cases[] = {
      {"   ", std::nullopt, ""},
      {" \u3000\t", "2024-05-01", ""},
      {"", "", ""},
      {"2024-02-30", std::nullopt, start},
      {"2024-02-30", "2024-13-01", start},
      {"2024/05/01", "2024-05-01", start},
      {"2024-05-01", "2024-02-30", end},
      {std::nullopt, "2023-02-29", end},
      {"2024-05-01", "2024-05-01 00", end},
      {"2024-05-02", "2024-05-01", order},
      {"\u30002024-05-02 ", " 2024-05-01\u3000", order},
      {"2024-05-01", "2024-05-01", ""},
      {" 2024-02-29\u3000", "2024-03-01", ""},
  };
  for (const auto& c : cases) {
    AuditLogFilters filters;
    filters.start_date = c.start_date;
    filters.end_date = c.end_date;
    auto listed = db_list_audit_logs(data_folder_, filters);
    // The label names the failing case by its raw, untrimmed dates.
    const std::string label = c.start_date.value_or("<none>") + " / " + c.end_date.value_or("<none>");
    if (c.message.empty()) {
      EXPECT_TRUE(listed.has_value()) << label << ": " << (listed ? "" : listed.error().message);
    } else {
      // A fatal check, because the lines after it read the error, which a successful result does
      // not have.
      ASSERT_FALSE(listed.has_value()) << label;
      EXPECT_EQ(listed.error().kind, AuditErrorKind::Invalid) << label;
      EXPECT_EQ(listed.error().message, c.message) << label;
    }
  }
}

TEST_F(AuditLogQueriesTest, DatesSelectByTheUtcDayOfOccurredAt) {
  Row row;
  // The four times sit on both sides of the midnights that begin and end 2 May, one millisecond
  // apart, so a bound that is off by any amount moves a row in or out.
  row.occurred_at = "2024-05-01 23:59:59.999";
  const std::int64_t before = add(row);
  row.occurred_at = "2024-05-02 00:00:00.000";
  const std::int64_t first = add(row);
  row.occurred_at = "2024-05-02 23:59:59.999";
  const std::int64_t last = add(row);
  row.occurred_at = "2024-05-03 00:00:00.000";
  const std::int64_t after = add(row);

  AuditLogFilters same_day;
  same_day.start_date = " 2024-05-02";
  same_day.end_date = "2024-05-02\u3000";
  // Both bounds are inclusive. The statement cuts occurred_at to its first ten characters, so
  // 23:59:59.999 still counts as "2024-05-02"; compared in full, it would sort after the end date
  // and be lost.
  EXPECT_EQ(ids(same_day), (Ids{last, first}));

  AuditLogFilters from;
  from.start_date = "2024-05-02";
  EXPECT_EQ(ids(from), (Ids{after, last, first}));

  AuditLogFilters until;
  until.end_date = "2024-05-02";
  // The row from 1 May comes back, since nothing bounds the start.
  EXPECT_EQ(ids(until), (Ids{last, first, before}));
}

TEST_F(AuditLogQueriesTest, IdsFilterOnlyAboveZero) {
  Row row;
  row.occurred_at = "2024-05-01 09:00:00.000";
  row.user_id = 7;
  const std::int64_t by_sato_for_7 = add(row);
  // The same Row is changed and written again, so what is not set anew carries over: the third
  // entry still has Suzuki as its actor.
  row.occurred_at = "2024-05-01 10:00:00.000";
  row.actor_staff_id = 2;
  row.actor_name = "Suzuki";
  row.user_id = 8;
  const std::int64_t by_suzuki_for_8 = add(row);
  row.occurred_at = "2024-05-01 11:00:00.000";
  // An entry without a user must appear when there is no user filter, and disappear when there is
  // one.
  row.user_id = std::nullopt;
  const std::int64_t by_suzuki_for_none = add(row);
  const Ids all{by_suzuki_for_none, by_suzuki_for_8, by_sato_for_7};

  // Absent, 0 and -3 must all behave alike. Bound as they are, 0 and -3 would match no entry and
  // give an empty list.
  for (std::optional<std::int64_t> none : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{0},
                                           std::optional<std::int64_t>{-3}}) {
    AuditLogFilters filters;
    filters.actor_staff_id = none;
    filters.user_id = none;
    // 999 is only the label for the absent id and is not searched for.
    EXPECT_EQ(ids(filters), all) << none.value_or(999);
  }

  AuditLogFilters actor;
  actor.actor_staff_id = 2;
  EXPECT_EQ(ids(actor), (Ids{by_suzuki_for_none, by_suzuki_for_8}));
  AuditLogFilters user;
  user.user_id = 7;
  EXPECT_EQ(ids(user), (Ids{by_sato_for_7}));
}

TEST_F(AuditLogQueriesTest, EntityTypeAndActionMatchExactlyAfterTrimming) {
  // Three entries cover the pairs user/create, staff/create and staff/archive, so either filter
  // alone picks two of them at most and both together pick one.
  Row row;
  row.occurred_at = "2024-05-01 09:00:00.000";
  const std::int64_t user_create = add(row);
  row.occurred_at = "2024-05-01 10:00:00.000";
  row.entity_type = "staff";
  const std::int64_t staff_create = add(row);
  row.occurred_at = "2024-05-01 11:00:00.000";
  row.action = "archive";
  const std::int64_t staff_archive = add(row);

  struct Case {
    std::optional<std::string> entity_type;
    std::optional<std::string> action;
    Ids expected;
  };
  // "Staff" and "ARCHIVE" find nothing because = compares case-sensitively, and "sta" finds
  // nothing because a prefix is not enough. The row of blanks shows both filters dropping out
  // together.
  const Case cases[] = {
      {"user", std::nullopt, {user_create}},
      {" staff\u3000", std::nullopt, {staff_archive, staff_create}},
      {"Staff", std::nullopt, {}},
      {"sta", std::nullopt, {}},
      {std::nullopt, "create", {staff_create, user_create}},
      {"staff", "create", {staff_create}},
      {"  ", "\t", {staff_archive, staff_create, user_create}},
      {"", "ARCHIVE", {}},
  };
  for (const auto& c : cases) {
    AuditLogFilters filters;
    filters.entity_type = c.entity_type;
    filters.action = c.action;
    EXPECT_EQ(ids(filters), c.expected) << c.entity_type.value_or("<none>") << " / " << c.action.value_or("<none>");
  }
}

TEST_F(AuditLogQueriesTest, KeywordIsALikePatternOverSummaryAndNames) {
  Row row;
  row.occurred_at = "2024-05-01 09:00:00.000";
  // Contains "50%" literally, while the next summary has "50" followed by other text. Finding both
  // with the keyword "50%" shows that the percent sign is not escaped.
  row.summary = "出席率50%を確認しました。";
  const std::int64_t percent = add(row);
  row.occurred_at = "2024-05-01 10:00:00.000";
  row.summary = "作業時間を150分に変更しました。";
  const std::int64_t fifty = add(row);
  row.occurred_at = "2024-05-01 11:00:00.000";
  row.summary = "Backup created";
  // Full-width letters, for which SQLite's LIKE does not fold case as it does for ASCII.
  row.user_name = "ＡＢＣ";
  const std::int64_t backup = add(row);
  row.occurred_at = "2024-05-01 12:00:00.000";
  row.summary = "記録を更新しました。";
  // The summary of this entry holds neither name, so a search for either one can match only
  // through its own column.
  row.actor_staff_id = 2;
  row.actor_name = "Suzuki";
  row.user_name = "山田";
  const std::int64_t yamada = add(row);
  const Ids all{yamada, backup, fifty, percent};

  struct Case {
    std::string keyword;
    Ids expected;
  };
  // "5_%" becomes "%5_%%": a 5 with at least one character after it, which "50%" and "150" both
  // contain. "_" becomes "%_%" and matches any text that is not empty.
  const Case cases[] = {
      {"50%", {fifty, percent}},          // the percent sign matches any text
      {"_", all},                         // one underscore matches any one character
      {"5_%", {fifty, percent}},
      {"backup", {backup}},               // ASCII letters in either case
      {"BACKUP CREATED", {backup}},
      {"suzuki", {yamada}},               // the actor's name
      {"山田", {yamada}},                 // the user's name
      {"\u3000山田 ", {yamada}},          // trimmed
      {"ＡＢＣ", {backup}},
      {"ａｂｃ", {}},                     // full-width letters only in the same case
      {"存在しない", {}},
      {" \u3000", all},                   // nothing left: no filter
  };
  for (const auto& c : cases) {
    AuditLogFilters filters;
    filters.keyword = c.keyword;
    EXPECT_EQ(ids(filters), c.expected) << c.keyword;
  }
}

// SQLite takes a LIKE pattern of at most 50,000 bytes; the keyword is wrapped in two
// percent signs and trimmed first, and counts in bytes, not characters.
TEST_F(AuditLogQueriesTest, AKeywordTooLongForSqlitesPatternIsInvalidInput) {
  Row row;
  // As long as the longest keyword allowed, so that this keyword finds the entry and an accepted
  // search is told apart from one that merely returns nothing.
  row.summary = std::string(49'998, 'a');
  const std::int64_t long_entry = add(row);
  const std::string too_long = "キーワードが長すぎます。短くして検索してください。";
  struct Case {
    std::string label;
    std::string keyword;
    bool refused;
  };
  // The kana case is 16,667 × 3 = 50,001 bytes, or 50,003 with the percent signs: refused, though
  // its character count is far below the limit. The padded case passes because its blanks are
  // trimmed before the length is taken.
  const Case cases[] = {
      {"49,998 bytes: a pattern of exactly 50,000", std::string(49'998, 'a'), false},
      {"49,999 bytes", std::string(49'999, 'a'), true},
      {"blanks around do not count", " \u3000" + std::string(49'998, 'a') + "\u3000 ", false},
      {"16,667 kana of 3 bytes each", [] {
         std::string text;
         for (int i = 0; i < 16'667; ++i) text += "あ";
         return text;
       }(), true},
      {"a megabyte", std::string(1'000'000, '%'), true},
  };
  for (const auto& c : cases) {
    AuditLogFilters filters;
    filters.keyword = c.keyword;
    auto listed = db_list_audit_logs(data_folder_, filters);
    if (!c.refused) {
      // Fatal on failure, because the search is then repeated through ids to check which entry it
      // found.
      ASSERT_TRUE(listed.has_value()) << c.label << ": " << listed.error().message;
      EXPECT_EQ(ids(filters), Ids{long_entry}) << c.label;
      continue;
    }
    ASSERT_FALSE(listed.has_value()) << c.label;
    EXPECT_EQ(listed.error().kind, AuditErrorKind::Invalid) << c.label;
    // The message asks for a shorter keyword, so SQLite's own error must not come through in its
    // place.
    EXPECT_EQ(listed.error().message, too_long) << c.label;
  }
}

TEST_F(AuditLogQueriesTest, EveryGivenFilterMustHold) {
  // Agrees with all seven filters set below, and is the only entry that does.
  Row match;
  match.occurred_at = "2024-05-02 10:00:00.000";
  match.entity_type = "support_record";
  match.action = "update";
  match.user_id = 7;
  match.user_name = "山田";
  match.summary = "支援記録を更新しました。";
  const std::int64_t expected = add(match);

  // Each of these misses exactly one filter.
  Row other = match;
  // One day before the start date.
  other.occurred_at = "2024-05-01 10:00:00.000";
  add(other);
  other = match;
  // One day after the end date, 3 May.
  other.occurred_at = "2024-05-04 10:00:00.000";
  add(other);
  other = match;
  other.actor_staff_id = 2;
  // The name changes along with the id to keep the pair consistent. The keyword still matches
  // through the summary, so only the actor filter excludes this entry.
  other.actor_name = "Suzuki";
  add(other);
  other = match;
  other.entity_type = "user";
  add(other);
  other = match;
  other.action = "archive";
  add(other);
  other = match;
  other.user_id = 8;
  add(other);
  other = match;
  // No longer contains the keyword "更新", and neither do the names copied from the match.
  other.summary = "支援記録を無効化しました。";
  add(other);

  AuditLogFilters filters;
  filters.start_date = "2024-05-02";
  filters.end_date = "2024-05-03";
  filters.actor_staff_id = 1;
  filters.entity_type = "support_record";
  filters.action = "update";
  filters.user_id = 7;
  filters.keyword = "更新";
  // If one condition were dropped from the statement, or joined with OR, at least one of the near
  // misses would appear here as well.
  EXPECT_EQ(ids(filters), (Ids{expected}));

  // Searched again to check the texts of the row, since ids keeps only its id.
  auto listed = db_list_audit_logs(data_folder_, filters);
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1u);
  const AuditLogSummary& entry = (*listed)[0];
  EXPECT_EQ(entry.occurred_at, "2024-05-02 10:00:00.000");
  EXPECT_EQ(entry.actor_staff_name_snapshot, "佐藤");
  EXPECT_EQ(entry.entity_type, "support_record");
  EXPECT_EQ(entry.action, "update");
  EXPECT_EQ(entry.summary, "支援記録を更新しました。");
  EXPECT_EQ(entry.user_display_name_snapshot, "山田");
}

TEST_F(AuditLogQueriesTest, NewestFirstThenHigherIdFirst) {
  Row row;
  // The times differ in the milliseconds, so an order that looked only at whole seconds would put
  // the earlier row with the higher id first.
  row.occurred_at = "2024-05-01 10:00:00.500";
  const std::int64_t a = add(row);
  const std::int64_t b = add(row);  // same time, higher id
  row.occurred_at = "2024-05-01 10:00:00.499";
  const std::int64_t older = add(row);  // highest id, but earlier
  row.occurred_at = "2024-05-01 10:00:01.000";
  const std::int64_t newer = add(row);
  // newer leads by its time, b comes before a by its id at an equal time, and older is last
  // despite an id above both.
  EXPECT_EQ(ids({}), (Ids{newer, b, a, older}));
}

TEST_F(AuditLogQueriesTest, AtMostThreeHundredOfTheNewest) {
  // One transaction for all the rows saves a commit for each of them.
  ASSERT_TRUE(db_->exec("BEGIN").has_value());
  Row row;
  for (int i = 1; i <= 300; ++i) {
    char time[32];
    // Turns the counter into minutes and seconds: 1 gives 10:00:01, 60 gives 10:01:00 and 300
    // gives 10:05:00. The times therefore rise with the ids and no two are equal.
    std::snprintf(time, sizeof time, "2024-05-01 10:%02d:%02d.000", i / 60, i % 60);
    row.occurred_at = time;
    add(row);
  }
  // Earlier than the first row of the loop, so it is the 301st in the search order and the one the
  // limit must cut off.
  row.occurred_at = "2024-05-01 09:59:59.999";
  const std::int64_t oldest = add(row);  // written last, so its id is the highest
  // Must come before the search, whose separate connection does not see uncommitted rows.
  ASSERT_TRUE(db_->exec("COMMIT").has_value());

  const Ids found = ids({});
  ASSERT_EQ(found.size(), 300u);
  // Had the limit been applied by id instead of by time, this row would be included and the one
  // with id 1 would be missing.
  EXPECT_EQ(std::find(found.begin(), found.end(), oldest), found.end());
  // The table starts empty, so the ids equal the loop's counter: the newest entry is 300 and the
  // last one kept is 1.
  EXPECT_EQ(found.front(), 300);
  EXPECT_EQ(found.back(), 1);
}

}  // namespace
}  // namespace tv
