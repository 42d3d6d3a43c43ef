// Tests of the security settings: how the stored rows read as a state (with the
// fallbacks of the automatic lock time) and the change of the automatic lock time with
// its audit entry.
#include "maintenance/security_settings.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "store/database.h"
#include "store/store_test.h"

namespace tv {
namespace {

// Checks the settings functions against a real store, mostly by writing rows, calling one function
// and then querying the tables with plain SQL. The fixture's helpers open a connection of their
// own for each call, so what they see is what has been committed. The expectations rest on a new
// store that already holds an automatic lock time of 15 and has no audit entries. The last test
// does without the fixture, because it needs a data folder that cannot be resolved.
class SecuritySettingsTest : public test::StoreTest {
 protected:
  void set(std::string_view key, std::string_view value) {
    Connection db = connect();
    // A failed ASSERT leaves only this helper; the failure is recorded, but the calling test runs
    // on.
    ASSERT_TRUE(upsert_security_setting(db, key, value).has_value());
  }

  std::string audit_count() { return text_of("SELECT CAST(COUNT(*) AS TEXT) FROM audit_logs"); }

  SecurityState state() {
    Connection db = connect();
    auto read = read_security_state(db);
    EXPECT_TRUE(read.has_value());
    // On a failed read the fallback has 0 minutes and no password, so the caller's checks can go
    // on without touching a missing value.
    return read.value_or(SecurityState{});
  }

  CurrentOperator add_operator() {
    exec("INSERT INTO staff_members (staff_code, display_name) VALUES ('STAFF-001', '山田 花子')");
    // The id is looked up, not assumed, because the audit entry is later compared with it.
    return {std::stoll(text_of("SELECT CAST(id AS TEXT) FROM staff_members WHERE staff_code = 'STAFF-001'")),
            "山田 花子"};
  }

};

// The 15 here comes from the row a new store is created with; the fallback for a missing row is
// checked in the test of the stored texts.
TEST_F(SecuritySettingsTest, ANewStoreReadsAsNoPasswordAndFifteenMinutes) {
  const SecurityState s = state();
  EXPECT_FALSE(s.password_configured);
  EXPECT_EQ(s.auto_lock_minutes, 15);
  EXPECT_EQ(s.password_updated_at, "");
  EXPECT_FALSE(s.db_encryption);
  EXPECT_FALSE(s.backup_encryption);
  EXPECT_FALSE(s.external_network);
}

TEST_F(SecuritySettingsTest, AnyPasswordHashRowCountsAsConfigured) {
  set("password_hash", "");
  set("password_updated_at", "2024-05-06 07:08:09");
  const SecurityState s = state();
  EXPECT_TRUE(s.password_configured);
  EXPECT_EQ(s.password_updated_at, "2024-05-06 07:08:09");
}

TEST_F(SecuritySettingsTest, StoredAutoLockTextsReadAsTheirNumberOrFifteen) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // The values pin both ends of the signed 64-bit range: one step beyond either end reads as 15
  // and is not clamped. Signs and leading zeros are accepted, while surrounding spaces, fractions,
  // exponents, hex and digits outside ASCII are not.
  const std::vector<std::pair<std::string, std::int64_t>> cases{
      {"30", 30},        {"0", 0},          {"7", 7},          {"+30", 30},
      {"-5", -5},        {"007", 7},        {"-0", 0},         {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},       {"9223372036854775808", 15},
      {"-9223372036854775809", 15},         {"abc", 15},       {" 30", 15},
      {"30 ", 15},       {"1.5", 15},       {"1e3", 15},       {"", 15},
      {"+", 15},         {"-", 15},         {"+-5", 15},       {"--5", 15},
      {"0x10", 15},      {"٣٠", 15},
  };
  for (const auto& [stored, expected] : cases) {
    set("auto_lock_minutes", stored);
    // Each case replaces the same row, so the stored text is part of the message to show which one
    // failed.
    EXPECT_EQ(state().auto_lock_minutes, expected) << "stored \"" << stored << "\"";
  }
  // Deleting the row reaches the branch for no value at all, which no stored text can do.
  exec("DELETE FROM security_settings WHERE key = 'auto_lock_minutes'");
  EXPECT_EQ(state().auto_lock_minutes, 15) << "no row";
}

TEST_F(SecuritySettingsTest, AnUnreadableTableIsADatabaseFailure) {
  Connection db = connect();
  // The table is dropped on the same connection that then reads, so the failure comes from the
  // missing table and not from opening the store.
  ASSERT_TRUE(db.exec("DROP TABLE security_settings").has_value());
  auto read = read_security_state(db);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().kind, SecurityErrorKind::Database);
}

TEST_F(SecuritySettingsTest, AChangedValueIsStoredWithOneAuditEntry) {
  const CurrentOperator actor = add_operator();
  // Choosing 0 also shows that zero is kept as a value and not mistaken for a missing one.
  auto changed = update_auto_lock_minutes(data_folder_, 0, actor, "1.0.0");
  ASSERT_TRUE(changed.has_value());
  EXPECT_EQ(changed->auto_lock_minutes, 0);
  EXPECT_EQ(text_of("SELECT value FROM security_settings WHERE key = 'auto_lock_minutes'"), "0");
  // A time in another form is returned as it is, so a failure prints the actual text.
  EXPECT_EQ(text_of("SELECT CASE WHEN updated_at GLOB "
                    "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9].[0-9][0-9][0-9]' "
                    "THEN 'ms' ELSE updated_at END FROM security_settings WHERE key = 'auto_lock_minutes'"),
            "ms");

  ASSERT_EQ(audit_count(), "1");
  // In SQLite, joining with NULL gives NULL, so this one comparison also proves that none of the
  // nine columns is NULL.
  EXPECT_EQ(text_of("SELECT event_type || '|' || entity_type || '|' || action || '|' || summary || '|' || "
                    "before_data || '|' || after_data || '|' || app_version || '|' || actor_staff_id || '|' || "
                    "actor_staff_name_snapshot FROM audit_logs"),
            "security.auto_lock_update|setting|setting_update|自動ロック時間を変更しました。|"
            "{\"自動ロック\":15}|{\"自動ロック\":0}|1.0.0|" +
                std::to_string(actor.staff_id) + "|山田 花子");
  EXPECT_EQ(text_of("SELECT CASE WHEN entity_id IS NULL AND reason IS NULL AND record_date IS NULL AND "
                    "user_id IS NULL AND user_display_name_snapshot IS NULL THEN 'none' ELSE 'some' END "
                    "FROM audit_logs"),
            "none");
}

TEST_F(SecuritySettingsTest, TheSameValueIsRewrittenWithoutAuditEntry) {
  const CurrentOperator actor = add_operator();
  auto same = update_auto_lock_minutes(data_folder_, 15, actor, "1.0.0");
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(same->auto_lock_minutes, 15);
  EXPECT_EQ(audit_count(), "0");
  // The seeded row carries SQLite's second-precision time; a rewrite has milliseconds.
  EXPECT_NE(text_of("SELECT instr(updated_at, '.') FROM security_settings WHERE key = 'auto_lock_minutes'"),
            "0");
}

TEST_F(SecuritySettingsTest, AnUnparsableStoredValueCountsAsFifteenBeforeTheChange) {
  const CurrentOperator actor = add_operator();
  set("auto_lock_minutes", "ten");
  ASSERT_TRUE(update_auto_lock_minutes(data_folder_, 15, actor, "1.0.0").has_value());
  EXPECT_EQ(text_of("SELECT value FROM security_settings WHERE key = 'auto_lock_minutes'"), "15");
  EXPECT_EQ(audit_count(), "0");

  set("auto_lock_minutes", " 30");
  // The stored " 30" looks like the new value but reads as 15, so this counts as a change from 15
  // to 30. It is the only entry in the table, since the first update made none.
  ASSERT_TRUE(update_auto_lock_minutes(data_folder_, 30, actor, "1.0.0").has_value());
  EXPECT_EQ(text_of("SELECT before_data || after_data FROM audit_logs"), "{\"自動ロック\":15}{\"自動ロック\":30}");
}

TEST_F(SecuritySettingsTest, OnlyTheSixChoicesAreAccepted) {
  const CurrentOperator actor = add_operator();
  // The time is compared along with the value, so a refused call that merely rewrote the row would
  // be noticed too.
  const std::string before = text_of("SELECT value || updated_at FROM security_settings WHERE key = 'auto_lock_minutes'");
  for (std::int64_t minutes : {7, -5, 120, 1, -15}) {
    auto refused = update_auto_lock_minutes(data_folder_, minutes, actor, "1.0.0");
    ASSERT_FALSE(refused.has_value()) << minutes;
    EXPECT_EQ(refused.error().kind, SecurityErrorKind::Invalid);
    EXPECT_EQ(refused.error().message, "自動ロック時間を選択してください。");
  }
  EXPECT_EQ(text_of("SELECT value || updated_at FROM security_settings WHERE key = 'auto_lock_minutes'"), before);
  EXPECT_EQ(audit_count(), "0");
  // The order matters for the count: from the initial 15 the value goes to 0, 5, 10, 15, 30 and
  // 60, six changes. With 15 first, that call would change nothing and only five entries would
  // appear.
  for (std::int64_t minutes : {0, 5, 10, 15, 30, 60}) {
    EXPECT_TRUE(update_auto_lock_minutes(data_folder_, minutes, actor, "1.0.0").has_value()) << minutes;
  }
  EXPECT_EQ(audit_count(), "6");  // every one differs from the one before it, 15 first
}

TEST_F(SecuritySettingsTest, AFailedAuditEntryLeavesTheValueUnchanged) {
  // No staff member is added in this test, so the id 9999 belongs to nobody and the audit entry
  // cannot be stored. By then the new value has been written inside the transaction, so finding 15
  // afterwards proves the rollback.
  const CurrentOperator missing{9999, "いない人"};
  auto failed = update_auto_lock_minutes(data_folder_, 30, missing, "1.0.0");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, SecurityErrorKind::Database);
  EXPECT_EQ(text_of("SELECT value FROM security_settings WHERE key = 'auto_lock_minutes'"), "15");
  EXPECT_EQ(audit_count(), "0");
}

TEST(SecuritySettingsWithoutStore, TheStoreFailureComesBeforeTheValueCheck) {
  auto data_folder = test::unresolvable_data_folder();
  // 7 is not an accepted choice, so checking the value first would give Invalid; the Database kind
  // shows that the store was tried before it.
  auto failed = update_auto_lock_minutes(data_folder, 7, CurrentOperator{1, "山田"}, "1.0.0");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, SecurityErrorKind::Database);
  EXPECT_EQ(failed.error().database.kind, DatabaseError::Kind::Path);
}

}  // namespace
}  // namespace tv
