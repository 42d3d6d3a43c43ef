// Tests of the staff register: the input check, unique names and codes, the numbering of
// empty codes, the audited and unaudited changes, archiving, the lists, the initial
// member and the resolution of the current operator.
#include "store/staff.h"
#include "store/staff_internal.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/store_test.h"

namespace tv {

namespace {

using test::AuditRow;

using test::repeat;

// An empty code asks creation for a generated one and tells an update to keep the stored one. The
// defaults leave order 0, no memo and an active member, so a test names just what it varies.
StaffMemberInput input(std::string code, std::string name, std::int64_t order = 0, std::string memo = "",
                       bool archived = false) {
  return StaffMemberInput{std::move(code), std::move(name), order, std::move(memo), archived};
}

// One audit_logs row as stored.
class StaffTest : public test::StoreTest {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test opens a database
  // under an empty path. data_folder_ is already built from that path by then, as a member of the
  // base class.
  void SetUp() override { ASSERT_FALSE(folder_.path().empty()); }

  // The row must exist, because an UPDATE that matches nothing still succeeds in SQLite. The open
  // in connect() seeds it.
  void set_counter(std::string_view value) {
    Connection db = connect();
    // The value is bound, not spliced into the SQL, so malformed texts such as "" or " 5" reach
    // the row exactly as given.
    auto stmt = prepare_bound(db, "UPDATE app_settings SET value = ?1 WHERE key = 'next_staff_number'", value);
    ASSERT_TRUE(stmt.has_value());
    ASSERT_TRUE(stmt->run().has_value());
  }

  // Each call opens a connection of its own, so it sees committed changes only. The result is the
  // stored text, which lets a test tell "+7" from "7".
  std::string counter() { return text_of("SELECT value FROM app_settings WHERE key = 'next_staff_number'"); }

  // A staff member that acts as the operator; the audit log's actor must be a stored row.
  CurrentOperator make_actor() {
    // Created without an audit entry and with a typed code: audit_rows() still starts empty, and
    // the counter stays at 1, so the first generated code of a test remains STAFF-001.
    auto member = db_create_staff_member_unaudited(data_folder_, input("OP-1", "操作 太郎"));
    EXPECT_TRUE(member.has_value());
    return CurrentOperator{member ? member->id : 0, "操作 太郎"};
  }

  // The function returns a value, so it can't use ASSERT. On failure it records the error and
  // hands back a default StaffMember, and the test runs on with that.
  StaffMember create(const StaffMemberInput& in) {
    auto member = db_create_staff_member_unaudited(data_folder_, in);
    EXPECT_TRUE(member.has_value()) << (member ? "" : member.error().message);
    return member.value_or(StaffMember{});
  }

  // Folds kind and message into one text. Neither "<ok>" nor "<not invalid>" equals a real
  // message, so one comparison with an expected message also proves that the call failed and that
  // its kind was Invalid.
  static std::string message_of(const std::expected<StaffMember, StaffError>& result) {
    if (result) return "<ok>";
    return result.error().kind == StaffErrorKind::Invalid ? result.error().message : "<not invalid>";
  }

};

// ---- Input check ----

TEST(StaffInputTest, ReportsTheFirstFailingCheck) {
  const std::string kName = "職員表示名を入力してください。";
  const std::string kNameLength = "職員表示名は50文字以内で入力してください。";
  const std::string kCodeLength = "職員コードは50文字以内で入力してください。";
  const std::string kCodeChars = "職員コードは半角英数字、ハイフン、アンダースコアで入力してください。";
  const std::string kMemo = "メモは1000文字以内で入力してください。";
  const std::string kOrder = "表示順は0以上の数字で入力してください。";
  struct Case {
    const char* what;
    StaffMemberInput in;
    std::string expected;  // "" when the input passes
  };
  const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Limits come in pairs: 50 passes and 51 fails, 1000 passes and 1001 fails. They count
  // characters, not bytes, since 50 kanji take 150 bytes in UTF-8 and pass. Rows with two faults
  // pin the order of the checks: 51 full-width letters break both the length and the character
  // rule of a code, and the length message must win.
  const std::vector<Case> cases = {
      {"plain", input("", "山田"), ""},
      {"empty name", input("", ""), kName},
      {"name of spaces", input("", " \t\u3000\u00A0 "), kName},
      {"50 kanji", input("", repeat("漢", 50)), ""},
      {"51 kanji", input("", repeat("漢", 51)), kNameLength},
      {"50 kanji inside spaces", input("", "\u3000" + repeat("漢", 50) + " "), ""},
      {"code of every allowed kind", input("aZ-09_x-Y", "山田"), ""},
      {"50 letters code", input(repeat("a", 50), "山田"), ""},
      {"51 letters code", input(repeat("a", 51), "山田"), kCodeLength},
      {"51 full-width letters: length first", input(repeat("Ａ", 51), "山田"), kCodeLength},
      {"inner space", input("STAFF 1", "山田"), kCodeChars},
      {"full-width letters", input("ＳＴＡＦＦ", "山田"), kCodeChars},
      {"dot", input("S.1", "山田"), kCodeChars},
      {"1000 memo", input("", "山田", 0, repeat("あ", 1000)), ""},
      {"1001 memo", input("", "山田", 0, repeat("あ", 1001)), kMemo},
      {"order 0", input("", "山田", 0), ""},
      {"order largest", input("", "山田", kMax), ""},
      {"order -1", input("", "山田", -1), kOrder},
      {"empty name and negative order", input("", "", -1), kName},
      {"long name and long code", input(repeat("a", 51), repeat("漢", 51)), kNameLength},
      {"bad code and long memo", input("a b", "山田", 0, repeat("あ", 1001)), kCodeChars},
      {"long memo and negative order", input("", "山田", -5, repeat("あ", 1001)), kMemo},
  };
  for (const Case& c : cases) {
    auto result = validate_staff_member_input(c.in);
    if (c.expected.empty()) {
      // EXPECT lets the remaining cases run after a miss. The message is read only on failure,
      // because error() must not be called on a result that holds a value.
      EXPECT_TRUE(result.has_value()) << c.what << ": " << (result ? "" : result.error().message);
    } else {
      // Must be fatal: the next two lines call error(), which is undefined behaviour when the
      // result holds a value.
      ASSERT_FALSE(result.has_value()) << c.what;
      EXPECT_EQ(result.error().kind, StaffErrorKind::Invalid) << c.what;
      EXPECT_EQ(result.error().message, c.expected) << c.what;
    }
  }
}

TEST(StaffInputTest, TrimsTheThreeTextsAndKeepsTheRest) {
  // The ends carry tabs, line breaks and the ideographic space U+3000. The U+2003 inside the memo
  // and the space inside the name are White_Space too, but must survive because only the ends are
  // trimmed.
  auto result = validate_staff_member_input(input("\tS-1 \u3000", "\u3000山田 花子\n", 7, " メモ\u2003あり\r\n", true));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->staff_code, "S-1");
  EXPECT_EQ(result->display_name, "山田 花子");
  EXPECT_EQ(result->memo, "メモ\u2003あり");
  EXPECT_EQ(result->sort_order, 7);
  EXPECT_TRUE(result->is_archived);
}

// ---- Snapshot ----

TEST(StaffSnapshotTest, IsCompactJsonInKeyByteOrder) {
  // The values follow the field order of StaffMember: id, code, display name, sort order, memo,
  // archived flag, created and updated times.
  StaffMember member{5, "STAFF-001", "山田 \"花子\"", 3, "1行目\n2行目", false, "t1", "t2"};
  // Keys sort by their UTF-8 bytes: メ starts with E3, 状 with E7, 職 and 表 with E8, where the second
  // byte decides (81 before A1). The quotes and the line break of the values come out as JSON
  // escapes. The id and both times are left out.
  EXPECT_EQ(staff_audit_snapshot(member),
            "{\"メモ\":\"1行目\\n2行目\",\"状態\":\"有効\",\"職員コード\":\"STAFF-001\","
            "\"職員表示名\":\"山田 \\\"花子\\\"\",\"表示順\":3}");
  member.is_archived = true;
  member.memo = "";
  member.sort_order = 0;
  // Changed along with the three visible fields, yet absent from the second snapshot. The audited
  // update relies on this: a save that moves only the time must compare as unchanged.
  member.updated_at = "another time";
  EXPECT_EQ(staff_audit_snapshot(member),
            "{\"メモ\":\"\",\"状態\":\"無効\",\"職員コード\":\"STAFF-001\","
            "\"職員表示名\":\"山田 \\\"花子\\\"\",\"表示順\":0}");
}

// ---- Creation and code numbering ----

TEST_F(StaffTest, CreationStoresTheCheckedRow) {
  StaffMember member = create(input(" S-9 ", " 山田 ", 4, ""));
  EXPECT_EQ(member.staff_code, "S-9");
  EXPECT_EQ(member.display_name, "山田");
  EXPECT_EQ(member.sort_order, 4);
  EXPECT_EQ(member.memo, "");
  EXPECT_FALSE(member.is_archived);
  EXPECT_FALSE(member.created_at.empty());
  // Both columns get the same time at creation, so a later difference between them means that the
  // row was updated.
  EXPECT_EQ(member.created_at, member.updated_at);
  // An empty memo is stored as NULL but read back as "". The raw query is needed to see this,
  // since the returned member shows "" in either case.
  EXPECT_EQ(text_of("SELECT memo FROM staff_members WHERE staff_code = 'S-9'"), "<null>");
  EXPECT_EQ(text_of("SELECT archived_at FROM staff_members WHERE staff_code = 'S-9'"), "<null>");
  EXPECT_EQ(int_of("SELECT is_sample FROM staff_members WHERE staff_code = 'S-9'"), 0);

  StaffMember archived = create(input("", "佐藤", 0, "メモ", true));
  EXPECT_TRUE(archived.is_archived);
  EXPECT_EQ(archived.memo, "メモ");
  // SQLite gives 1 for equal values. A NULL archived_at would make the comparison NULL, so this
  // also proves that the column is filled when a member is created archived.
  EXPECT_EQ(int_of("SELECT archived_at = created_at FROM staff_members WHERE display_name = '佐藤'"), 1);
  // Only a code that is generated moves the counter.
  EXPECT_EQ(counter(), "2");
}

TEST_F(StaffTest, GeneratedCodesSkipEveryTakenCode) {
  // The counter starts at 1, so the first empty code takes number 1, padded to three digits, and
  // leaves 2.
  EXPECT_EQ(create(input("", "一")).staff_code, "STAFF-001");
  EXPECT_EQ(counter(), "2");
  EXPECT_EQ(create(input("STAFF-002", "二")).staff_code, "STAFF-002");  // typed in the generated form
  create(input("STAFF-004", "四", 0, "", true));                          // archived rows count too
  // The search starts at 2, finds STAFF-002 taken and settles on 3, leaving 4. The next empty code
  // starts at 4, which the archived row holds, so it takes 5 and leaves 6.
  EXPECT_EQ(create(input("", "三")).staff_code, "STAFF-003");
  EXPECT_EQ(counter(), "4");
  EXPECT_EQ(create(input("", "五")).staff_code, "STAFF-005");
  EXPECT_EQ(counter(), "6");

  // Three digits are a minimum, not a width: 999 is taken, the search goes on to 1000, and the
  // code simply grows to four digits.
  set_counter("999");
  create(input("STAFF-999", "九九九"));
  EXPECT_EQ(create(input("", "千")).staff_code, "STAFF-1000");
  EXPECT_EQ(counter(), "1001");

  // One leading plus sign is accepted. The number is 7, so the code is padded as usual and the
  // counter is written back as plain "8".
  set_counter("+7");
  EXPECT_EQ(create(input("", "七")).staff_code, "STAFF-007");
  EXPECT_EQ(counter(), "8");
}

TEST_F(StaffTest, AnUnusableCounterRefusesOnlyGeneratedCodes) {
  const std::string kMessage = "職員コードの採番設定を確認してください。";
  // Zero and negatives are below the smallest number, and spaces are not trimmed here. The
  // 20-digit text overflows 64 bits. The last text is the largest 64-bit value: it can be read,
  // but the counter after it could not be stored.
  for (const char* text : {"0", "-3", "abc", " 5", "5 ", "", "+", "+-5", "++5", "1.5",
                           "99999999999999999999", "9223372036854775807"}) {
    set_counter(text);
    // Each case has a name of its own, so a row wrongly stored by one case could not turn a later
    // one into a duplicate-name refusal.
    auto result = db_create_staff_member_unaudited(data_folder_, input("", std::string("名") + text));
    EXPECT_EQ(message_of(result), kMessage) << "counter '" << text << "'";
    // A refused counter is left as found, neither reset nor normalised, so the message keeps
    // appearing until the setting itself is changed.
    EXPECT_EQ(counter(), text) << "counter '" << text << "'";
    EXPECT_EQ(int_of("SELECT COUNT(*) FROM staff_members"), 0) << "counter '" << text << "'";
  }
  // A typed code never reads the counter.
  EXPECT_EQ(create(input("T-1", "手入力")).staff_code, "T-1");
}

TEST_F(StaffTest, TheCounterStopsBeforeTheLargestNumber) {
  const std::string kMessage = "職員コードの採番設定を確認してください。";
  // The last number that can be given out: using it leaves the counter at 9223372036854775807.
  // With its code already taken, the search would have to step onto that largest value, so it ends
  // in a refusal instead.
  set_counter("9223372036854775806");
  create(input("STAFF-9223372036854775806", "取得済み"));
  EXPECT_EQ(message_of(db_create_staff_member_unaudited(data_folder_, input("", "次"))), kMessage);
  EXPECT_EQ(counter(), "9223372036854775806");
  EXPECT_EQ(int_of("SELECT COUNT(*) FROM staff_members"), 1);

  // Frees the last number. The UPDATE needs no WHERE because there is one row; with more rows the
  // shared code would break uniqueness.
  exec("UPDATE staff_members SET staff_code = 'OTHER'");
  EXPECT_EQ(create(input("", "最後")).staff_code, "STAFF-9223372036854775806");
  // The counter may come to rest on the largest value, but nothing can be allocated from there, so
  // the next empty code is refused.
  EXPECT_EQ(counter(), "9223372036854775807");
  EXPECT_EQ(message_of(db_create_staff_member_unaudited(data_folder_, input("", "その次"))), kMessage);
}

TEST_F(StaffTest, AMissingCounterIsADatabaseFailure) {
  // Every open seeds the row again, so it is removed on the connection that allocates.
  Connection db = connect();
  ASSERT_TRUE(db.exec("DELETE FROM app_settings WHERE key = 'next_staff_number'").has_value());
  // allocate_staff_code opens no transaction itself and requires the caller's write transaction.
  // Immediate mode takes SQLite's write lock at the start, before the counter is read.
  auto tx = Transaction::begin(db, Transaction::Mode::Immediate);
  ASSERT_TRUE(tx.has_value());
  auto code = allocate_staff_code(db);
  ASSERT_FALSE(code.has_value());
  EXPECT_EQ(code.error().kind, StaffErrorKind::Database);
}

TEST_F(StaffTest, DisplayNamesAndCodesAreUniqueOverAllRows) {
  const std::string kName = "同じ職員表示名がすでに登録されています。";
  const std::string kCode = "同じ職員コードがすでに登録されています。";
  create(input("Y-1", "山田", 0, "", true));  // archived
  StaffMember sato = create(input("S-1", "佐藤"));

  // The name is trimmed before it is compared, so the surrounding spaces do not make it a new
  // name.
  EXPECT_EQ(message_of(db_create_staff_member_unaudited(data_folder_, input("", " 山田 "))), kName);
  // Both the name and the code are taken here, and the name is reported. The last update below
  // keeps the same order.
  EXPECT_EQ(message_of(db_create_staff_member_unaudited(data_folder_, input("Y-1", "山田"))), kName);
  EXPECT_EQ(message_of(db_create_staff_member_unaudited(data_folder_, input("Y-1", "鈴木"))), kCode);
  // Byte-wise: another case or width is another text.
  create(input("y-1", "ｻﾄｳ"));
  EXPECT_EQ(counter(), "1");  // the failed creations generated nothing

  // An update keeps its own name and code, but cannot take another row's.
  EXPECT_TRUE(db_update_staff_member_unaudited(data_folder_, sato.id, input("S-1", "佐藤")).has_value());
  EXPECT_EQ(message_of(db_update_staff_member_unaudited(data_folder_, sato.id, input("S-1", "山田"))), kName);
  EXPECT_EQ(message_of(db_update_staff_member_unaudited(data_folder_, sato.id, input("Y-1", "佐藤"))), kCode);
  EXPECT_EQ(message_of(db_update_staff_member_unaudited(data_folder_, sato.id, input("Y-1", "山田"))), kName);
}

// ---- Update ----

TEST_F(StaffTest, UpdateRewritesTheRowAndKeepsAStoredCodeForAnEmptyOne) {
  StaffMember member = create(input("", "山田", 1, "メモ"));
  ASSERT_EQ(member.staff_code, "STAFF-001");
  // Backdated by hand, so that the rewritten time differs even if creation and update fall within
  // the same second.
  exec("UPDATE staff_members SET updated_at = '2000-01-01 00:00:00'");

  // The code is a single space. It is trimmed first and then counts as empty, so the stored
  // STAFF-001 stays.
  auto updated = db_update_staff_member_unaudited(data_folder_, member.id, input(" ", "山田 花子", 2, ""));
  ASSERT_TRUE(updated.has_value());
  EXPECT_EQ(updated->staff_code, "STAFF-001");
  EXPECT_EQ(updated->display_name, "山田 花子");
  EXPECT_EQ(updated->sort_order, 2);
  EXPECT_EQ(updated->memo, "");
  EXPECT_EQ(updated->created_at, member.created_at);
  EXPECT_NE(updated->updated_at, "2000-01-01 00:00:00");
  EXPECT_EQ(text_of("SELECT memo FROM staff_members"), "<null>");
  // Still 2 from the creation: an empty code in an update draws no new number.
  EXPECT_EQ(counter(), "2");

  auto recoded = db_update_staff_member_unaudited(data_folder_, member.id, input("NEW-1", "山田 花子", 2));
  ASSERT_TRUE(recoded.has_value());
  EXPECT_EQ(recoded->staff_code, "NEW-1");

  auto missing = db_update_staff_member_unaudited(data_folder_, 999, input("", "誰か"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, StaffErrorKind::NotFound);
}

TEST_F(StaffTest, UpdateArchivesAndRestoresWithoutAReason) {
  StaffMember member = create(input("S-1", "山田"));
  // The unaudited update takes the archived flag straight from the input, so this path needs no
  // reason, unlike db_archive_staff_member_unaudited.
  auto archived = db_update_staff_member_unaudited(data_folder_, member.id, input("S-1", "山田", 0, "", true));
  ASSERT_TRUE(archived.has_value());
  EXPECT_TRUE(archived->is_archived);
  EXPECT_NE(text_of("SELECT archived_at FROM staff_members"), "<null>");

  // Saved again as archived, it keeps its first archiving time.
  exec("UPDATE staff_members SET archived_at = '2001-02-03 04:05:06'");
  // The order changes from 0 to 5, so this is a real rewrite of the row, and the archiving time
  // must still survive it.
  ASSERT_TRUE(db_update_staff_member_unaudited(data_folder_, member.id, input("S-1", "山田", 5, "", true)));
  EXPECT_EQ(text_of("SELECT archived_at FROM staff_members"), "2001-02-03 04:05:06");

  // The input's archived flag defaults to false, which restores the member and clears archived_at.
  // A caller that leaves the flag out therefore reactivates an archived member.
  auto restored = db_update_staff_member_unaudited(data_folder_, member.id, input("S-1", "山田"));
  ASSERT_TRUE(restored.has_value());
  EXPECT_FALSE(restored->is_archived);
  EXPECT_EQ(text_of("SELECT archived_at FROM staff_members"), "<null>");
}

// ---- Audited and unaudited forms ----

TEST_F(StaffTest, OnlyTheAuditedFormsWriteEntries) {
  const CurrentOperator actor = make_actor();
  // Takes STAFF-001, which is why the audited creation below records STAFF-002.
  StaffMember quiet = create(input("", "無記録"));
  ASSERT_TRUE(db_update_staff_member_unaudited(data_folder_, quiet.id, input("", "無記録2")));
  ASSERT_TRUE(db_archive_staff_member_unaudited(data_folder_, quiet.id, "退職"));
  EXPECT_TRUE(audit_rows().empty());

  auto made = db_create_staff_member(data_folder_, input("", "山田", 2, "メモ"), actor, "1.0.0");
  ASSERT_TRUE(made.has_value());
  auto rows = audit_rows();
  ASSERT_EQ(rows.size(), 1u);
  // Refers into `rows`, so the vector must stay alive and unchanged while the entry is used.
  const AuditRow& entry = rows[0];
  EXPECT_EQ(entry.event_type, "staff.create");
  EXPECT_EQ(entry.entity_type, "staff");
  EXPECT_EQ(entry.entity_id, made->id);
  EXPECT_EQ(entry.action, "create");
  EXPECT_EQ(entry.actor_staff_id, actor.staff_id);
  EXPECT_EQ(entry.actor_name, "操作 太郎");
  EXPECT_EQ(entry.summary, "職員 山田 を登録しました。");
  // A creation has no earlier state, so before is NULL rather than an empty snapshot. Archiving is
  // the opposite case: it fills before and leaves after NULL.
  EXPECT_EQ(entry.before, std::nullopt);
  EXPECT_EQ(entry.after,
            "{\"メモ\":\"メモ\",\"状態\":\"有効\",\"職員コード\":\"STAFF-002\",\"職員表示名\":\"山田\",\"表示順\":2}");
  EXPECT_EQ(entry.reason, std::nullopt);
  EXPECT_EQ(entry.app_version, "1.0.0");
  EXPECT_EQ(entry.record_date, std::nullopt);
  EXPECT_EQ(entry.user_id, std::nullopt);
  EXPECT_EQ(entry.user_name, std::nullopt);
}

TEST_F(StaffTest, AuditedUpdateWritesAnEntryOnlyWhenTheSnapshotChanges) {
  const CurrentOperator actor = make_actor();
  StaffMember member = create(input("S-1", "山田", 1));
  // Limited to the member by id, because the actor is a row of the same table.
  exec("UPDATE staff_members SET updated_at = '2000-01-01 00:00:00' WHERE id = " + std::to_string(member.id));

  // Trimmed to the same values: nothing visible changes, yet the time is rewritten.
  auto same = db_update_staff_member(data_folder_, member.id, input(" S-1", "山田 ", 1), actor, "1.0.0");
  ASSERT_TRUE(same.has_value());
  EXPECT_NE(same->updated_at, "2000-01-01 00:00:00");
  EXPECT_TRUE(audit_rows().empty());

  // Archiving through an update is recorded as staff.update with both snapshots and no reason, not
  // as staff.archive. The empty code keeps S-1, so the two snapshots differ only in name and
  // state.
  auto archived = db_update_staff_member(data_folder_, member.id, input("", "山田 花子", 1, "", true), actor, "1.0.0");
  ASSERT_TRUE(archived.has_value());
  auto rows = audit_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].event_type, "staff.update");
  EXPECT_EQ(rows[0].action, "update");
  EXPECT_EQ(rows[0].entity_id, member.id);
  EXPECT_EQ(rows[0].summary, "職員 山田 花子 を変更しました。");
  EXPECT_EQ(rows[0].before,
            "{\"メモ\":\"\",\"状態\":\"有効\",\"職員コード\":\"S-1\",\"職員表示名\":\"山田\",\"表示順\":1}");
  EXPECT_EQ(rows[0].after,
            "{\"メモ\":\"\",\"状態\":\"無効\",\"職員コード\":\"S-1\",\"職員表示名\":\"山田 花子\",\"表示順\":1}");
  EXPECT_EQ(rows[0].reason, std::nullopt);
}

TEST_F(StaffTest, AFailedAuditEntryLeavesNothingOfTheChange) {
  // An actor that is no stored staff row breaks the audit log's foreign key.
  const CurrentOperator ghost{4242, "存在しない"};
  // The empty code would have taken STAFF-001 and moved the counter to 2. No row and a counter of
  // 1 mean that the number, the row and the entry are committed together or not at all.
  auto made = db_create_staff_member(data_folder_, input("", "山田"), ghost, "1.0.0");
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().kind, StaffErrorKind::Database);
  EXPECT_EQ(int_of("SELECT COUNT(*) FROM staff_members"), 0);
  EXPECT_EQ(counter(), "1");

  StaffMember member = create(input("S-1", "山田"));
  auto updated = db_update_staff_member(data_folder_, member.id, input("S-1", "佐藤"), ghost, "1.0.0");
  ASSERT_FALSE(updated.has_value());
  EXPECT_EQ(text_of("SELECT display_name FROM staff_members"), "山田");

  auto archived = db_archive_staff_member(data_folder_, member.id, "退職", ghost, "1.0.0");
  ASSERT_FALSE(archived.has_value());
  EXPECT_EQ(archived.error().kind, StaffErrorKind::Database);
  EXPECT_EQ(int_of("SELECT is_archived FROM staff_members"), 0);
}

// ---- Archiving ----

TEST_F(StaffTest, AuditedArchivingKeepsTheTrimmedReasonInItsEntry) {
  const CurrentOperator actor = make_actor();
  StaffMember member = create(input("S-1", "山田", 3, "メモ"));
  ASSERT_TRUE(db_archive_staff_member(data_folder_, member.id, "\u3000退職のため ", actor, "1.0.0"));

  auto stored = db_get_staff_member(data_folder_, member.id);
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(stored->is_archived);
  EXPECT_NE(text_of("SELECT archived_at FROM staff_members WHERE staff_code = 'S-1'"), "<null>");
  auto rows = audit_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].event_type, "staff.archive");
  EXPECT_EQ(rows[0].entity_type, "staff");
  EXPECT_EQ(rows[0].action, "archive");
  EXPECT_EQ(rows[0].entity_id, member.id);
  EXPECT_EQ(rows[0].summary, "職員 山田 を無効にしました。");
  // The snapshot is of the member before archiving, so its state still reads 有効.
  EXPECT_EQ(rows[0].before,
            "{\"メモ\":\"メモ\",\"状態\":\"有効\",\"職員コード\":\"S-1\",\"職員表示名\":\"山田\",\"表示順\":3}");
  EXPECT_EQ(rows[0].after, std::nullopt);
  EXPECT_EQ(rows[0].reason, "退職のため");

  // Twice: the member is no longer active.
  auto again = db_archive_staff_member(data_folder_, member.id, "再度", actor, "1.0.0");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().kind, StaffErrorKind::NotFound);
  auto unknown = db_archive_staff_member(data_folder_, 999, "理由", actor, "1.0.0");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().kind, StaffErrorKind::NotFound);
  // The two refused calls added nothing; an entry is kept only for an archiving that took place.
  EXPECT_EQ(audit_rows().size(), 1u);
}

TEST_F(StaffTest, UnauditedArchivingKeepsNoReason) {
  StaffMember member = create(input("S-1", "山田"));
  ASSERT_TRUE(db_archive_staff_member_unaudited(data_folder_, member.id, "退職のため"));
  EXPECT_EQ(int_of("SELECT is_archived FROM staff_members"), 1);
  EXPECT_NE(text_of("SELECT archived_at FROM staff_members"), "<null>");
  EXPECT_EQ(int_of("SELECT COUNT(*) FROM audit_logs"), 0);

  auto again = db_archive_staff_member_unaudited(data_folder_, member.id, "再度");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().kind, StaffErrorKind::NotFound);
  auto unknown = db_archive_staff_member_unaudited(data_folder_, 999, "理由");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().kind, StaffErrorKind::NotFound);
  // The reason is checked first, even for an unknown id.
  auto empty = db_archive_staff_member_unaudited(data_folder_, 999, " \u3000");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().message, "無効化理由を入力してください。");
  // The member is already archived, which alone would give NotFound. The 201 characters, one over
  // the limit, are reported instead because the reason is checked before the row is looked up.
  auto longer = db_archive_staff_member_unaudited(data_folder_, member.id, repeat("理", 201));
  ASSERT_FALSE(longer.has_value());
  EXPECT_EQ(longer.error().message, "無効化理由は200文字以内で入力してください。");
}

TEST(StaffWithoutDatabaseTest, OnlyTheUnauditedArchivingChecksItsReasonFirst) {
  auto data_folder = test::unresolvable_data_folder();
  const CurrentOperator actor{1, "操作"};

  auto unaudited = db_archive_staff_member_unaudited(data_folder, 1, "");
  ASSERT_FALSE(unaudited.has_value());
  EXPECT_EQ(unaudited.error().kind, StaffErrorKind::Invalid);
  EXPECT_EQ(unaudited.error().message, "無効化理由を入力してください。");

  // With a valid reason the same call gets past its check and fails at the database, so the
  // Invalid above came before any attempt to open it.
  auto unaudited_valid = db_archive_staff_member_unaudited(data_folder, 1, "理由");
  ASSERT_FALSE(unaudited_valid.has_value());
  EXPECT_EQ(unaudited_valid.error().kind, StaffErrorKind::Database);

  // The same empty reason gives Database here: the audited form opens the database first. The two
  // forms therefore can't be swapped where a caller depends on which error comes first.
  auto audited = db_archive_staff_member(data_folder, 1, "", actor, "1.0.0");
  ASSERT_FALSE(audited.has_value());
  EXPECT_EQ(audited.error().kind, StaffErrorKind::Database);
}

TEST(StaffWithoutDatabaseTest, EveryOtherOperationReportsTheDatabaseFirst) {
  auto data_folder = test::unresolvable_data_folder();
  const CurrentOperator actor{1, "操作"};
  // Breaks three checks at once: code characters, empty name and negative order. A Database error
  // then proves that the input was not looked at before the open failed.
  const StaffMemberInput bad = input("a b", "", -1);
  // Generic because the operations return different value types. Success becomes an empty
  // optional, which equals no error kind, so an unexpected success fails the comparison without a
  // call to error().
  auto kind = [](const auto& result) {
    return result ? std::optional<StaffErrorKind>{} : std::optional{result.error().kind};
  };
  EXPECT_EQ(kind(db_list_staff_members(data_folder)), StaffErrorKind::Database);
  EXPECT_EQ(kind(db_get_staff_member(data_folder, 1)), StaffErrorKind::Database);
  EXPECT_EQ(kind(db_create_staff_member(data_folder, bad, actor, "1.0.0")), StaffErrorKind::Database);
  EXPECT_EQ(kind(db_create_staff_member_unaudited(data_folder, bad)), StaffErrorKind::Database);
  EXPECT_EQ(kind(db_update_staff_member(data_folder, 1, bad, actor, "1.0.0")), StaffErrorKind::Database);
  EXPECT_EQ(kind(db_update_staff_member_unaudited(data_folder, 1, bad)), StaffErrorKind::Database);
  EXPECT_EQ(kind(db_create_initial_staff_member(data_folder, bad)), StaffErrorKind::Database);
  EXPECT_EQ(kind(db_resolve_operator(data_folder, 1)), StaffErrorKind::Database);
  // Checked apart from the others because its error uses RecordErrorKind, not StaffErrorKind.
  auto options = db_list_staff_options(data_folder);
  ASSERT_FALSE(options.has_value());
  EXPECT_EQ(options.error().kind, RecordErrorKind::Database);
}

// ---- Lists and look-ups ----

TEST_F(StaffTest, ListsShowActiveMembersFirstInTheirOrder) {
  // Display names compare by their UTF-8 bytes: "B" < "a" < "あ".
  StaffMember b = create(input("C-1", "B", 2));
  StaffMember a = create(input("C-2", "a", 2));
  StaffMember hira = create(input("C-3", "あ", 2));
  StaffMember first = create(input("C-4", "ん", 1));
  create(input("C-5", "A", 0, "", true));
  StaffMember gone_early = create(input("C-6", "Z", 0));
  // Archived by the operation, while "A" and "Y" were created archived. Both ways must sort alike.
  ASSERT_TRUE(db_archive_staff_member_unaudited(data_folder_, gone_early.id, "退職"));
  create(input("C-7", "Y", 9, "", true));

  auto members = db_list_staff_members(data_folder_);
  ASSERT_TRUE(members.has_value());
  std::vector<std::string> names;
  for (const StaffMember& m : *members) names.push_back(m.display_name);
  // Activity comes first, then sort order, then name. "ん" leads with order 1, and the three of
  // order 2 follow by name. "A" and "Z" have order 0 and would head the list if activity did not
  // decide first; among the archived they precede "Y" with order 9.
  EXPECT_EQ(names, (std::vector<std::string>{"ん", "B", "a", "あ", "A", "Z", "Y"}));

  auto options = db_list_staff_options(data_folder_);
  ASSERT_TRUE(options.has_value());
  std::vector<std::int64_t> ids;
  for (const StaffOption& o : *options) ids.push_back(o.id);
  // The options hold the active members only, in the same order as the full list.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{first.id, b.id, a.id, hira.id}));
  EXPECT_EQ((*options)[0].staff_code, "C-4");
  EXPECT_EQ((*options)[0].display_name, "ん");
}

TEST_F(StaffTest, GetFindsArchivedMembersAndEmptyMemosReadAsEmpty) {
  StaffMember member = create(input("S-1", "山田", 0, "", true));
  auto found = db_get_staff_member(data_folder_, member.id);
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->is_archived);
  EXPECT_EQ(found->memo, "");
  auto missing = db_get_staff_member(data_folder_, 999);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, StaffErrorKind::NotFound);
}

TEST_F(StaffTest, ActiveStaffNameIsFoundOnlyForActiveMembers) {
  StaffMember active = create(input("S-1", "山田"));
  StaffMember archived = create(input("S-2", "佐藤", 0, "", true));
  Connection db = connect();
  EXPECT_EQ(find_active_staff_name(db, active.id).value_or(""), "山田");
  // Both elements need one type for the braced list to be deduced, hence std::int64_t{999}.
  // Archived and unknown ids give the same message here, whereas db_resolve_operator tells them
  // apart by kind.
  for (std::int64_t id : {archived.id, std::int64_t{999}}) {
    auto name = find_active_staff_name(db, id);
    ASSERT_FALSE(name.has_value());
    EXPECT_EQ(name.error().kind, RecordErrorKind::Invalid);
    EXPECT_EQ(name.error().message, "記録職員名を選択してください。");
  }
}

// ---- Operator resolution ----

TEST_F(StaffTest, OperatorResolutionTakesOnlyActiveMembersWithTheirCurrentName) {
  StaffMember member = create(input("S-1", "山田"));
  // Renamed before resolving, so the snapshot must come from the row as it stands at the call, not
  // from the name at creation.
  ASSERT_TRUE(db_update_staff_member_unaudited(data_folder_, member.id, input("S-1", "山田 花子")));
  auto resolved = db_resolve_operator(data_folder_, member.id);
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(resolved->staff_id, member.id);
  EXPECT_EQ(resolved->staff_name_snapshot, "山田 花子");

  auto unknown = db_resolve_operator(data_folder_, 999);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().kind, StaffErrorKind::NotFound);

  ASSERT_TRUE(db_archive_staff_member_unaudited(data_folder_, member.id, "退職"));
  auto archived = db_resolve_operator(data_folder_, member.id);
  ASSERT_FALSE(archived.has_value());
  EXPECT_EQ(archived.error().kind, StaffErrorKind::Invalid);
  EXPECT_EQ(archived.error().message, "有効な操作職員を選択してください。");
}

// ---- Initial staff member ----

TEST_F(StaffTest, InitialMemberIsCreatedActiveOnlyWhileNoActiveMemberExists) {
  const std::string kRefused = "有効な職員がすでに登録されています。操作職員を選択してください。";
  // Only archived members: allowed, and its name must still be unique.
  create(input("OLD-1", "旧職員", 0, "", true));
  // An archived member does not block the initial creation, but its name stays reserved. Neither
  // this refusal nor the next uses up a number, so the first success still gets STAFF-001.
  EXPECT_EQ(message_of(db_create_initial_staff_member(data_folder_, input("", "旧職員"))),
            "同じ職員表示名がすでに登録されています。");
  EXPECT_EQ(message_of(db_create_initial_staff_member(data_folder_, input("", ""))), "職員表示名を入力してください。");

  // The input asks for an archived member, but the flag is overridden: the row is stored active
  // and archived_at stays NULL. Otherwise there would still be no active member to act as
  // operator.
  auto first = db_create_initial_staff_member(data_folder_, input("", " 最初の職員 ", 1, "", true));
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(first->is_archived);
  EXPECT_EQ(first->display_name, "最初の職員");
  EXPECT_EQ(first->staff_code, "STAFF-001");
  EXPECT_EQ(text_of("SELECT archived_at FROM staff_members WHERE staff_code = 'STAFF-001'"), "<null>");
  EXPECT_EQ(int_of("SELECT COUNT(*) FROM audit_logs"), 0);

  // Refused before the input is looked at.
  EXPECT_EQ(message_of(db_create_initial_staff_member(data_folder_, input("a b", "", -1))), kRefused);
  EXPECT_EQ(message_of(db_create_initial_staff_member(data_folder_, input("", "二人目"))), kRefused);
  // The two rows are the archived one and the first active member. The counter of 2 likewise
  // reflects the single generated code.
  EXPECT_EQ(int_of("SELECT COUNT(*) FROM staff_members"), 2);
  EXPECT_EQ(counter(), "2");
}

}  // namespace
}  // namespace tv
