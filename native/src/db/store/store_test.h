// A fixture for tests of the record store: a fresh data folder, an application on it,
// and short ways to run SQL on a connection opened the way the store opens them.
// Header-only; for tests alone.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "db/store/database.h"
#include "db/store/test_folder.h"
#include "lib/application.h"

namespace tv::test {

class StoreTest : public ::testing::Test {
 protected:
  // A connection from open_database (so the file is initialised first).
  Connection connect() {
    auto db = open_database(*app_);
    EXPECT_TRUE(db.has_value()) << (db ? "" : db.error().detail);
    return std::move(*db);
  }

  // Runs a batch that must succeed.
  void exec(std::string_view sql) {
    Connection db = connect();
    auto done = db.exec(sql);
    ASSERT_TRUE(done.has_value()) << done.error().detail;
  }

  // The first column of the first row as text; "<null>" for NULL, "<no row>" when the
  // query gives none (or fails), "<not text>" for another storage class.
  std::string text_of(std::string_view sql) {
    Connection db = connect();
    auto stmt = db.prepare(sql);
    if (!stmt || !stmt->step_row()) return "<no row>";
    auto value = stmt->column_optional_text(0);
    if (!value) return "<not text>";
    return value->value_or("<null>");
  }

  // The first column of the first row as an integer; -1 when there is none.
  std::int64_t int_of(std::string_view sql) {
    Connection db = connect();
    auto stmt = db.prepare(sql);
    if (!stmt || !stmt->step_row()) return -1;
    return stmt->column_int64(0).value_or(-1);
  }

  TempFolder folder_;
  std::unique_ptr<Application> app_ = make_application(folder_.path());
};

// `piece` written `n` times.
inline std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

}  // namespace tv::test
