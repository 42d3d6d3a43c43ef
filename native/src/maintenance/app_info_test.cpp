// Tests of the application information and the usage-notice acknowledgement: the fixed
// values, the exact-version match and what a failed read does to each field.
#include "maintenance/app_info.h"
#include "maintenance/app_info_internal.h"

#include <gtest/gtest.h>

#include <memory>

#include "store/database.h"
#include "store/store_test.h"

namespace tv {

namespace {

// Checks the application information by two routes: load and save, which open the store from the
// data folder, and build_app_info on a connection whose tables the test has just damaged. The
// fixture's helpers write a version straight into the table and read the flag back through
// load_app_info, so reading is tested apart from saving.
class AppInfoTest : public test::StoreTest {
 protected:
  void store_acknowledged(std::string_view version) {
    Connection db = connect();
    auto stmt = prepare_bound(db, "INSERT OR REPLACE INTO app_settings (key, value) VALUES (?1, ?2)",
                              kNoticeAckKey, version);
    // A fatal assertion returns only from this helper; the calling test goes on, though it is
    // marked as failed.
    ASSERT_TRUE(stmt.has_value());
    ASSERT_TRUE(stmt->run().has_value());
  }

  bool acknowledged(std::string_view version) {
    auto info = load_app_info(data_folder_, version);
    // EXPECT is needed because a fatal assertion cannot be used in a function that returns a
    // value. A failed load is recorded here and then answered as false.
    EXPECT_TRUE(info.has_value());
    return info && info->trial_notice_acknowledged;
  }

};

TEST_F(AppInfoTest, ANewStoreGivesTheFixedValues) {
  auto info = load_app_info(data_folder_, "1.0.0");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->app_name, "トルバネル");
  EXPECT_EQ(info->version, "1.0.0");
  EXPECT_FALSE(info->trial);
  EXPECT_FALSE(info->external_network);
  EXPECT_EQ(info->storage_label, "PC内のアプリ専用データフォルダ");
  EXPECT_FALSE(info->password_protection);
  EXPECT_FALSE(info->encryption);
  EXPECT_FALSE(info->trial_notice_acknowledged);
}

TEST_F(AppInfoTest, AnyPasswordHashRowTurnsProtectionOn) {
  // The presence of the row decides, as build_app_info does not look at its value.
  exec("INSERT INTO security_settings (key, value) VALUES ('password_hash', '')");
  auto info = load_app_info(data_folder_, "1.0.0");
  ASSERT_TRUE(info.has_value());
  EXPECT_TRUE(info->password_protection);
}

TEST_F(AppInfoTest, TheAcknowledgementHoldsForExactlyThatVersion) {
  auto saved = save_notice_acknowledgement(data_folder_, "1.0.0");
  ASSERT_TRUE(saved.has_value());
  EXPECT_TRUE(saved->trial_notice_acknowledged);
  EXPECT_EQ(saved->version, "1.0.0");
  EXPECT_TRUE(acknowledged("1.0.0"));
  EXPECT_FALSE(acknowledged("1.0.1"));

  // The second save meets the existing key and takes the ON CONFLICT branch; the count below shows
  // that no second row came of it.
  auto again = save_notice_acknowledgement(data_folder_, "1.0.0");
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(again->trial_notice_acknowledged);

  Connection db = connect();
  // COUNT(*) without GROUP BY yields a row even when nothing matches, so the number has to be
  // checked, not just that a row came back.
  auto rows = prepare_bound(db, "SELECT COUNT(*), value FROM app_settings WHERE key = ?1", kNoticeAckKey);
  ASSERT_TRUE(rows && rows->step_row());
  EXPECT_EQ(rows->column_int64(0).value_or(-1), 1);
  EXPECT_EQ(rows->column_text(1).value_or(""), "1.0.0");
}

TEST_F(AppInfoTest, AnotherStoredVersionIsNotAcknowledgedUntilReplaced) {
  // These include near misses that a trimming or prefix comparison would accept, such as a
  // trailing blank or "1.0" for "1.0.0".
  for (std::string_view other : {"0.9.0", "1.0.0 ", " 1.0.0", "1.0", "1.0.0\n", ""}) {
    store_acknowledged(other);
    EXPECT_FALSE(acknowledged("1.0.0")) << "stored \"" << other << "\"";
  }
  ASSERT_TRUE(save_notice_acknowledgement(data_folder_, "1.0.0").has_value());
  EXPECT_TRUE(acknowledged("1.0.0"));
}

TEST_F(AppInfoTest, AFailedNoticeReadFailsButAFailedHashReadOnlyHidesProtection) {
  {
    Connection db = connect();
    ASSERT_TRUE(db.exec("INSERT INTO security_settings (key, value) VALUES ('password_hash', 'x')").has_value());
    // With the table gone the hash query fails instead of finding no row, which exercises the
    // outer has_value() in build_app_info.
    ASSERT_TRUE(db.exec("DROP TABLE security_settings").has_value());
    auto info = build_app_info(db, "1.0.0");
    ASSERT_TRUE(info.has_value());
    EXPECT_FALSE(info->password_protection);
  }
  Connection db = connect();
  ASSERT_TRUE(db.exec("DROP TABLE app_settings").has_value());
  // The notice is read before the hash, so this error comes from app_settings whatever the state
  // of security_settings.
  auto failed = build_app_info(db, "1.0.0");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, DatabaseError::Kind::Sqlite);
}

TEST(AppInfoWithoutStore, BothBodiesReportTheStoreFailure) {
  auto data_folder = test::unresolvable_data_folder();
  auto loaded = load_app_info(data_folder, "1.0.0");
  ASSERT_FALSE(loaded.has_value());
  // Path rather than Sqlite shows that the failure arose in opening the store, before a statement
  // could run.
  EXPECT_EQ(loaded.error().kind, DatabaseError::Kind::Path);
  auto saved = save_notice_acknowledgement(data_folder, "1.0.0");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().kind, DatabaseError::Kind::Path);
}

}  // namespace
}  // namespace tv
