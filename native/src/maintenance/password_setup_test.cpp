// Tests of password verification, setup and change against a real store: the order of
// the checks, what is written (and what is not), the audit entry of a change, and the
// rollback when the entry cannot be written. Stored hashes are made with cheap Argon2
// parameters where a test needs one, so only the new hashes pay the real cost.
#include "maintenance/password_setup.h"

#include <argon2.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "store/database.h"
#include "store/store_test.h"

namespace tv {
namespace {

// Both must satisfy the password rules: a change to kNew has to succeed, and kCurrent offered as
// its own replacement has to get past the rules to reach the "same password" refusal.
constexpr const char* kCurrent = "Current-pass-1";
constexpr const char* kNew = "Brand-new-pass-2";

// An Argon2id PHC string of `password` with the smallest parameters libargon2 accepts.
std::string cheap_hash(std::string_view password) {
  // Fixed, so the same password gives the same hash on every call; its 16 bytes are above
  // libargon2's minimum of 8.
  const std::string salt = "cheap-salt-bytes";
  std::string encoded(128, '\0');
  // One pass over 8 KiB in one lane, the least memory Argon2 allows per lane. The raw hash pointer
  // is null because only the encoded text is wanted.
  const int rc = argon2_hash(1, 8, 1, password.data(), password.size(), salt.data(), salt.size(), nullptr,
                             32, encoded.data(), encoded.size(), Argon2_id, ARGON2_VERSION_13);
  // EXPECT, since ASSERT macros return void and cannot be used in a function that returns a
  // string.
  EXPECT_EQ(rc, ARGON2_OK);
  // libargon2 ends the text with a NUL inside the 128-byte buffer. Left in, the padding would be
  // stored too, and a hash followed by even one NUL must fail verification.
  encoded.resize(encoded.find('\0'));
  return encoded;
}

// set and verify each take their own connection from connect(), so a test sees what the function
// under test left in the store and not the state of that function's connection.
class PasswordSetupTest : public test::StoreTest {
 protected:
  void set(std::string_view key, std::string_view value) {
    Connection db = connect();
    // An upsert, so a test may set the same key repeatedly. A failed ASSERT here leaves only this
    // helper; the calling test is marked failed but runs on.
    ASSERT_TRUE(upsert_security_setting(db, key, value).has_value());
  }

  std::string setting(std::string_view key) {
    // The key is pasted into the SQL unescaped, so pass only literals without a quote.
    return text_of("SELECT value FROM security_settings WHERE key = '" + std::string(key) + "'");
  }

  // Every security row with its time, to prove that nothing was written.
  std::string all_settings() {
    // The inner ORDER BY keeps the text comparable between two calls. The time is part of it so
    // that rewriting a row with an equal value at a later second still shows.
    return text_of("SELECT group_concat(key || '=' || value || '@' || updated_at, ';') FROM "
                   "(SELECT * FROM security_settings ORDER BY key)");
  }

  std::string audit_count() { return text_of("SELECT CAST(COUNT(*) AS TEXT) FROM audit_logs"); }

  std::expected<void, SecurityError> verify(std::string_view password) {
    Connection db = connect();
    return verify_password(db, password);
  }

  CurrentOperator add_operator() {
    exec("INSERT INTO staff_members (staff_code, display_name) VALUES ('STAFF-001', '山田 花子')");
    // The id is read back from the inserted row, so the audit entry of a change can refer to an
    // existing staff member.
    return {std::stoll(text_of("SELECT CAST(id AS TEXT) FROM staff_members WHERE staff_code = 'STAFF-001'")),
            "山田 花子"};
  }

  // A store whose password is kCurrent, changed at a known time.
  void configure_cheaply() {
    set("password_hash", cheap_hash(kCurrent));
    set("password_algorithm", "argon2id");
    set("password_updated_at", "2024-01-02 03:04:05");
  }

};

// Success is reported as Database, so this cannot tell success from a database failure. Use it
// only to expect another kind, and check has_value() first where Database is expected.
SecurityErrorKind kind_of(const std::expected<void, SecurityError>& result) {
  return result ? SecurityErrorKind::Database : result.error().kind;
}

TEST_F(PasswordSetupTest, VerificationOutcomes) {
  EXPECT_FALSE(verify(kCurrent).has_value());
  EXPECT_EQ(kind_of(verify(kCurrent)), SecurityErrorKind::NotConfigured) << "no row";

  set("password_hash", cheap_hash(kCurrent));
  EXPECT_TRUE(verify(kCurrent).has_value());
  EXPECT_EQ(kind_of(verify("Current-pass-1 ")), SecurityErrorKind::WrongPassword) << "never trimmed";
  EXPECT_EQ(kind_of(verify("")), SecurityErrorKind::WrongPassword);

  // An empty text, one that is no PHC string, and a valid hash with a NUL appended. Read as a C
  // string the last would end at the NUL and match, so the stored length has to count.
  for (const std::string& stored : {std::string(), std::string("garbled"), cheap_hash(kCurrent) + '\0'}) {
    set("password_hash", stored);
    EXPECT_EQ(kind_of(verify(kCurrent)), SecurityErrorKind::WrongPassword) << "stored \"" << stored << "\"";
  }

  Connection db = connect();
  // Makes the read itself fail, which must not look like a missing row. It comes last because the
  // table is gone afterwards.
  ASSERT_TRUE(db.exec("DROP TABLE security_settings").has_value());
  auto failed = verify_password(db, kCurrent);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, SecurityErrorKind::Database);
}

TEST_F(PasswordSetupTest, SetupStoresTheHashAndResetsTheAutoLock) {
  set("auto_lock_minutes", "30");
  // The blanks around the password must survive: the same text, blanks included, has to verify at
  // the end.
  auto state = configure_password(data_folder_, {"  Sunflower-42 ", "  Sunflower-42 "});
  ASSERT_TRUE(state.has_value());
  EXPECT_TRUE(state->password_configured);
  EXPECT_EQ(state->auto_lock_minutes, 15);
  EXPECT_EQ(state->password_updated_at, setting("password_updated_at"));
  // The length of a time such as "2024-01-02 03:04:05".
  EXPECT_EQ(state->password_updated_at.size(), 19u) << state->password_updated_at;

  EXPECT_EQ(setting("password_hash").substr(0, 31), "$argon2id$v=19$m=19456,t=2,p=1$");
  // The 31 characters checked above, 22 for a 16-byte salt, one "$" and 43 for a 32-byte hash,
  // both in unpadded Base64: 31 + 22 + 1 + 43 = 97.
  EXPECT_EQ(setting("password_hash").size(), 97u);
  EXPECT_EQ(setting("password_algorithm"), "argon2id");
  EXPECT_EQ(setting("auto_lock_minutes"), "15");
  EXPECT_EQ(audit_count(), "0");
  EXPECT_TRUE(verify("  Sunflower-42 ").has_value());
}

TEST_F(PasswordSetupTest, SetupRefusesWhenAPasswordIsStoredAndChecksTheRulesFirst) {
  set("password_hash", "");  // any row counts, whatever its text
  const std::string before = all_settings();

  auto again = configure_password(data_folder_, {"Sunflower-42", "Sunflower-42"});
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().kind, SecurityErrorKind::AlreadyConfigured);

  // The hash row is still there, so getting Invalid here instead of AlreadyConfigured shows that
  // the rules are checked first.
  auto mismatch = configure_password(data_folder_, {"Sunflower-42", "Sunflower-43"});
  ASSERT_FALSE(mismatch.has_value());
  EXPECT_EQ(mismatch.error().kind, SecurityErrorKind::Invalid);
  EXPECT_EQ(mismatch.error().message, "確認用パスワードが一致しません。");

  EXPECT_EQ(all_settings(), before);
}

TEST_F(PasswordSetupTest, SetupWithoutAStoreIsADatabaseFailure) {
  auto data_folder = test::unresolvable_data_folder();
  // The input passes the rules, so the store is the first thing that can fail.
  auto failed = configure_password(data_folder, {"Sunflower-42", "Sunflower-42"});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, SecurityErrorKind::Database);
}

TEST_F(PasswordSetupTest, AChangeReplacesThePasswordWithOneAuditEntry) {
  configure_cheaply();
  set("auto_lock_minutes", "30");
  // Value and time together, to show that the change leaves this row alone and does not rewrite it
  // with the same 30.
  const std::string auto_lock_before = text_of(
      "SELECT value || '@' || updated_at FROM security_settings WHERE key = 'auto_lock_minutes'");
  const CurrentOperator actor = add_operator();

  auto state = replace_password(data_folder_, {kCurrent, kNew, kNew}, actor, "1.0.0");
  ASSERT_TRUE(state.has_value());
  EXPECT_TRUE(state->password_configured);
  EXPECT_EQ(state->auto_lock_minutes, 30);
  EXPECT_EQ(state->password_updated_at, setting("password_updated_at"));
  // The old time is fixed in the past, so the test need not wait for the clock to move on.
  EXPECT_NE(state->password_updated_at, "2024-01-02 03:04:05");
  EXPECT_EQ(setting("password_hash").size(), 97u);
  EXPECT_EQ(setting("password_algorithm"), "argon2id");
  EXPECT_EQ(text_of("SELECT value || '@' || updated_at FROM security_settings WHERE key = 'auto_lock_minutes'"),
            auto_lock_before);

  ASSERT_EQ(audit_count(), "1");
  // In SQL, joining with NULL gives NULL, so a match also proves that none of these columns is
  // NULL.
  EXPECT_EQ(text_of("SELECT event_type || '|' || entity_type || '|' || action || '|' || summary || '|' || "
                    "app_version || '|' || actor_staff_id || '|' || actor_staff_name_snapshot FROM audit_logs"),
            "security.password_change|setting|setting_update|パスワードを変更しました。|1.0.0|" +
                std::to_string(actor.staff_id) + "|山田 花子");
  EXPECT_EQ(text_of("SELECT before_data FROM audit_logs"), "{\"最終変更日時\":\"2024-01-02 03:04:05\"}");
  EXPECT_EQ(text_of("SELECT after_data FROM audit_logs"),
            "{\"最終変更日時\":\"" + state->password_updated_at + "\"}");
  EXPECT_EQ(text_of("SELECT CASE WHEN entity_id IS NULL AND reason IS NULL AND record_date IS NULL AND "
                    "user_id IS NULL AND user_display_name_snapshot IS NULL THEN 'none' ELSE 'some' END "
                    "FROM audit_logs"),
            "none");

  EXPECT_EQ(kind_of(verify(kCurrent)), SecurityErrorKind::WrongPassword);
  EXPECT_TRUE(verify(kNew).has_value());
}

TEST_F(PasswordSetupTest, AChangeWithoutAPreviousTimeRecordsAnEmptyOne) {
  set("password_hash", cheap_hash(kCurrent));
  const CurrentOperator actor = add_operator();
  ASSERT_TRUE(replace_password(data_folder_, {kCurrent, kNew, kNew}, actor, "1.0.0").has_value());
  // Without a stored time the key stays in the entry, with an empty text as its value.
  EXPECT_EQ(text_of("SELECT before_data FROM audit_logs"), "{\"最終変更日時\":\"\"}");
}

TEST_F(PasswordSetupTest, ChangeRefusalsComeInOrderAndWriteNothing) {
  struct Case {
    const char* name;
    PasswordChangeInput input;
    SecurityErrorKind kind;
    const char* message;
  };
  // The first case breaks two checks at once, and WrongPassword must win over the short new
  // password. WrongPassword carries no message, while Invalid carries the text of the broken rule.
  const std::vector<Case> cases{
      {"wrong current password before a broken rule", {"Wrong-pass-1", "short", "short"},
       SecurityErrorKind::WrongPassword, ""},
      {"current password with a blank added", {"Current-pass-1 ", kNew, kNew}, SecurityErrorKind::WrongPassword, ""},
      {"new password breaks a rule", {kCurrent, kNew, "Brand-new-pass-3"}, SecurityErrorKind::Invalid,
       "確認用パスワードが一致しません。"},
      {"new password equals the current one", {kCurrent, kCurrent, kCurrent}, SecurityErrorKind::Invalid,
       "現在と同じパスワードは設定できません。"},
  };
  configure_cheaply();
  const CurrentOperator actor = add_operator();
  const std::string before = all_settings();
  for (const Case& c : cases) {
    auto refused = replace_password(data_folder_, c.input, actor, "1.0.0");
    ASSERT_FALSE(refused.has_value()) << c.name;
    EXPECT_EQ(refused.error().kind, c.kind) << c.name;
    EXPECT_EQ(refused.error().message, c.message) << c.name;
  }
  // Checked once for all the cases: they share one store, and none of them may change it.
  EXPECT_EQ(all_settings(), before);
  EXPECT_EQ(audit_count(), "0");
}

TEST_F(PasswordSetupTest, AnUnchangedPasswordThatBreaksARuleGetsTheRuleMessage) {
  set("password_hash", cheap_hash("aaaaaaaa"));  // stored before the rules, say
  // The new password both equals the current one and breaks a rule; the rule's message shows that
  // the rules run before the comparison.
  auto refused = replace_password(data_folder_, {"aaaaaaaa", "aaaaaaaa", "aaaaaaaa"}, add_operator(), "1.0.0");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "推測されやすいパスワードは使用できません。");
}

TEST_F(PasswordSetupTest, ChangeWithoutAStoredPasswordOrWithAGarbledOne) {
  const CurrentOperator actor = add_operator();
  auto none = replace_password(data_folder_, {kCurrent, kNew, kNew}, actor, "1.0.0");
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().kind, SecurityErrorKind::NotConfigured);

  set("password_hash", "$argon2id$v=19$m=19456,t=2,p=1$");
  // The stored text has valid parameters but no salt or hash, so it counts as a wrong password and
  // not as a missing one.
  auto garbled = replace_password(data_folder_, {kCurrent, kNew, kNew}, actor, "1.0.0");
  ASSERT_FALSE(garbled.has_value());
  EXPECT_EQ(garbled.error().kind, SecurityErrorKind::WrongPassword);
  EXPECT_EQ(audit_count(), "0");
}

TEST_F(PasswordSetupTest, AFailedAuditEntryRollsTheChangeBack) {
  configure_cheaply();
  const std::string before = all_settings();
  // No staff member was added, so id 9999 matches no row and the audit entry cannot be written.
  // The new hash and time belong to the same transaction and must go with it.
  auto failed = replace_password(data_folder_, {kCurrent, kNew, kNew}, CurrentOperator{9999, "いない人"}, "1.0.0");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, SecurityErrorKind::Database);
  EXPECT_EQ(all_settings(), before);
  EXPECT_EQ(audit_count(), "0");
  // The old password still opens the store, so the failed change locks nobody out.
  EXPECT_TRUE(verify(kCurrent).has_value());
}

}  // namespace
}  // namespace tv
