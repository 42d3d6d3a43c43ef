// The schema table read from a file's pages, held to what SQLite itself reads from the
// same files, and the refusal of statistics tables.
#include "maintenance/schema_pages.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "maintenance/backup_format.h"
#include "maintenance/backup_test_files.h"
#include "maintenance/file_operations.h"
#include "store/database.h"
#include "store/test_folder.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

std::expected<std::vector<SchemaRow>, BackupError> rows_from_pages(const fs::path& file) {
  OpenFile opened(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  std::vector<SchemaRow> rows;
  auto read = visit_schema_rows(opened.descriptor(), [&](const SchemaRow& row) -> std::expected<void, BackupError> {
    rows.push_back(row);
    return {};
  });
  if (!read) return std::unexpected(read.error());
  return rows;
}

std::expected<void, BackupError> check_file(const fs::path& file) {
  OpenFile opened(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  return require_no_statistics_tables(opened.descriptor());
}

bool is_not_a_backup(const std::expected<void, BackupError>& outcome) {
  return !outcome && outcome.error().kind == BackupErrorKind::Invalid && outcome.error().message == kNotABackupMessage;
}

std::optional<std::string> text_at(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) == SQLITE_NULL) return std::nullopt;
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
  return std::string(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// The rows SQLite gives for the schema table, in its order.
std::vector<SchemaRow> rows_from_sqlite(const fs::path& file) {
  Connection db = test::open_plain(file);
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db.handle(), "SELECT type, name, tbl_name, rootpage, sql FROM sqlite_master", -1,
                               &statement, nullptr),
            SQLITE_OK);
  std::vector<SchemaRow> rows;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    SchemaRow row{text_at(statement, 0), text_at(statement, 1), text_at(statement, 2), std::nullopt,
                  text_at(statement, 4)};
    if (sqlite3_column_type(statement, 3) == SQLITE_INTEGER) row.rootpage = sqlite3_column_int64(statement, 3);
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(statement);
  return rows;
}

std::int64_t query_number(const fs::path& file, const std::string& sql) {
  return std::stoll(test::query_text(file, sql));
}

// A page of the schema table or of one of its overflow chains, as SQLite's dbstat
// names it: its path in the tree ("/003/001+000002" is the third overflow page of cell 1
// of child 3 of the root), its number and its kind.
struct SchemaPage {
  std::string path;
  std::uint32_t number = 0;
  std::string kind;
};

std::vector<SchemaPage> schema_pages(const fs::path& file) {
  Connection db = test::open_plain(file);
  auto statement = db.prepare("SELECT path, pageno, pagetype FROM dbstat WHERE name = 'sqlite_schema' ORDER BY path");
  EXPECT_TRUE(statement.has_value());
  std::vector<SchemaPage> pages;
  while (statement->step().value_or(false)) {
    pages.push_back({*statement->column_text(0), static_cast<std::uint32_t>(*statement->column_int64(1)),
                     *statement->column_text(2)});
  }
  return pages;
}

struct Layout {
  std::uint32_t page_size;
  int reserved;
};

// The record store's own database at `folder`, rebuilt by VACUUM at `layout`, with
// `extra_tables` more tables of long CREATE texts, each with an automatic index (a row
// without sql), an index, a view and a trigger, plus one CREATE text longer than any
// page, so that the schema table spans interior pages and overflow chains.
fs::path make_schema_file(const fs::path& folder, Layout layout, int extra_tables) {
  EXPECT_TRUE(initialize_database_at(folder).has_value());
  const fs::path file = folder / kDatabaseFileName;
  std::string batch = "BEGIN;";
  for (int i = 0; i < extra_tables; ++i) {
    const std::string n = std::to_string(i);
    batch += "CREATE TABLE extra_" + n + " (id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE";
    for (int c = 0; c < 8; ++c) batch += ", a_rather_long_column_name_" + std::to_string(c) + " TEXT DEFAULT 'note'";
    batch += ");CREATE INDEX extra_" + n + "_by_column ON extra_" + n + " (a_rather_long_column_name_3);";
    batch += "CREATE VIEW extra_" + n + "_view AS SELECT id, code FROM extra_" + n + " WHERE id > " + n + ";";
    if (i % 10 == 0) {
      batch += "CREATE TRIGGER extra_" + n + "_touch AFTER UPDATE ON extra_" + n +
               " BEGIN UPDATE extra_" + n + " SET code = code WHERE id = -1; END;";
    }
  }
  batch += "CREATE TABLE long_default (note TEXT DEFAULT '" + std::string(150000, 'x') + "');COMMIT;";
  Connection db = test::open_plain(file);
  EXPECT_TRUE(db.exec(batch).has_value());
  // The page size first: setting it forgets a reserve asked for before.
  EXPECT_TRUE(db.exec("PRAGMA page_size = " + std::to_string(layout.page_size)).has_value());
  int reserved = layout.reserved;
  EXPECT_EQ(sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_RESERVE_BYTES, &reserved), SQLITE_OK);
  EXPECT_TRUE(db.exec("VACUUM").has_value());
  return file;
}

class SchemaPagesTest : public ::testing::Test {
 protected:
  // A copy of the program's database at 512-byte pages (a deep schema tree, overflow on
  // most rows), made once for the tests that break or change it.
  static void SetUpTestSuite() {
    base_folder_ = new test::TempFolder;
    base_file_ = new fs::path(make_schema_file(base_folder_->path(), {512, 0}, 60));
  }
  static void TearDownTestSuite() {
    delete base_file_;
    delete base_folder_;
  }

  fs::path copy_of_base(const std::string& name = "copy.sqlite3") {
    const fs::path copy = scratch_ / name;
    fs::copy_file(*base_file_, copy, fs::copy_options::overwrite_existing);
    return copy;
  }

  static test::TempFolder* base_folder_;
  static fs::path* base_file_;
  test::TempFolder scratch_;
};

test::TempFolder* SchemaPagesTest::base_folder_ = nullptr;
fs::path* SchemaPagesTest::base_file_ = nullptr;

TEST_F(SchemaPagesTest, ReadsExactlyTheRowsSqliteReadsAtEveryPageLayout) {
  for (const Layout layout : {Layout{512, 0}, Layout{512, 32}, Layout{4096, 0}, Layout{4096, 100}, Layout{65536, 0},
                              Layout{65536, 255}}) {
    SCOPED_TRACE("page size " + std::to_string(layout.page_size) + ", reserved " + std::to_string(layout.reserved));
    test::TempFolder folder;
    const fs::path file = make_schema_file(folder.path(), layout, 250);
    const std::string header = test::file_bytes(file).substr(0, 100);
    ASSERT_EQ(static_cast<unsigned char>(header[20]), layout.reserved);
    ASSERT_EQ(query_number(file, "PRAGMA page_size"), layout.page_size);
    // The layout the reader has to follow is really there: interior pages and overflow.
    ASSERT_GT(query_number(file, "SELECT COUNT(*) FROM dbstat WHERE name = 'sqlite_schema' AND pagetype = 'internal'"),
              0);
    ASSERT_GT(query_number(file, "SELECT COUNT(*) FROM dbstat WHERE name = 'sqlite_schema' AND pagetype = 'overflow'"),
              0);

    const auto from_pages = rows_from_pages(file);
    ASSERT_TRUE(from_pages.has_value()) << from_pages.error().message;
    const auto from_sqlite = rows_from_sqlite(file);
    ASSERT_GT(from_sqlite.size(), 1000u);
    EXPECT_EQ(from_pages->size(), from_sqlite.size());
    for (std::size_t i = 0; i < std::min(from_pages->size(), from_sqlite.size()); ++i) {
      if (!((*from_pages)[i] == from_sqlite[i])) {
        ADD_FAILURE() << "first differing row " << i << ": " << from_sqlite[i].name.value_or("<null>");
        break;
      }
    }
    EXPECT_TRUE(check_file(file).has_value());
  }
}

TEST_F(SchemaPagesTest, RefusesEveryWayOfNamingAStatisticsTable) {
  struct Case {
    const char* what;
    const char* sql;
    bool unguarded;
  };
  const Case cases[] = {
      {"ANALYZE", "ANALYZE", false},
      {"sqlite_stat1 renamed to capitals",
       "ANALYZE; UPDATE sqlite_master SET name = 'SQLITE_STAT1', tbl_name = 'SQLITE_STAT1', "
       "sql = replace(sql, 'sqlite_stat1', 'SQLITE_STAT1') WHERE name = 'sqlite_stat1'",
       true},
      {"spelt only in the CREATE text",
       "CREATE TABLE plain_table (tbl, idx, stat);"
       "UPDATE sqlite_master SET sql = 'CREATE TABLE \"SQLite_Stat1\" (tbl, idx, stat)' WHERE name = 'plain_table'",
       true},
      {"only in the name",
       "CREATE TABLE plain_table (a); UPDATE sqlite_master SET name = 'sqlite_STAT1' WHERE name = 'plain_table'", true},
      {"only in the table name",
       "CREATE TABLE plain_table (a); CREATE INDEX plain_index ON plain_table (a);"
       "UPDATE sqlite_master SET tbl_name = 'Sqlite_Stat4' WHERE name = 'plain_index'",
       true},
      {"a table named sqlite_stat9", "CREATE TABLE sqlite_stat9 (a)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = copy_of_base();
    if (c.unguarded) {
      test::run_sql_unguarded(file, c.sql);
    } else {
      test::run_sql(file, c.sql);
    }
    EXPECT_TRUE(is_not_a_backup(check_file(file)));
  }
}

TEST_F(SchemaPagesTest, AcceptsRecordsThatHoldTheTextSinceOnlyTheSchemaTableIsRead) {
  const fs::path file = copy_of_base();
  std::string batch = "BEGIN;";
  for (int i = 0; i < 500; ++i) {
    batch += "INSERT INTO staff_members (staff_code, display_name, sort_order) VALUES ('STAFF-" + std::to_string(i) +
             "', 'sqlite_stat1 SQLITE_STAT4', " + std::to_string(i) + ");";
  }
  test::run_sql(file, batch + "COMMIT;");
  ASSERT_EQ(test::query_text(file, "SELECT COUNT(*) FROM staff_members WHERE display_name LIKE '%sqlite_stat%'"), "500");
  EXPECT_TRUE(check_file(file).has_value());
}

// A page number as the file format writes it: four bytes, big-endian.
std::string page_number(std::uint32_t number) {
  return std::string{static_cast<char>(number >> 24), static_cast<char>(number >> 16), static_cast<char>(number >> 8),
                     static_cast<char>(number)};
}

TEST_F(SchemaPagesTest, RefusesABrokenStructureAsNotABackup) {
  const std::uint64_t page_size = 512;
  const std::string bytes = test::file_bytes(*base_file_);
  const auto pages = static_cast<std::uint32_t>(bytes.size() / page_size);
  ASSERT_EQ(static_cast<unsigned char>(bytes[100]), 0x05) << "the schema's root is an interior page";

  // A cell of the schema table whose payload overflows onto two pages or more: its leaf
  // page, the pointer to its chain there, the chain's first and last page.
  const std::vector<SchemaPage> tree = schema_pages(*base_file_);
  const SchemaPage* first = nullptr;
  const SchemaPage* last = nullptr;
  for (const SchemaPage& page : tree) {
    if (!page.path.ends_with("+000000")) continue;
    const std::string chain = page.path.substr(0, page.path.size() - 6);
    for (const SchemaPage& other : tree) {
      if (other.path.starts_with(chain) && other.path != page.path) last = &other;  // in path order: the last one
    }
    if (last) {
      first = &page;
      break;
    }
  }
  ASSERT_TRUE(first && last);
  const std::string leaf_path = first->path.substr(0, first->path.rfind('/') + 1);
  const auto leaf = std::find_if(tree.begin(), tree.end(), [&](const SchemaPage& p) { return p.path == leaf_path; });
  ASSERT_NE(leaf, tree.end());
  const std::size_t leaf_start = (leaf->number - 1) * page_size;
  const std::size_t pointer_at = bytes.find(page_number(first->number), leaf_start);
  ASSERT_LT(pointer_at, leaf_start + page_size);
  const std::uint32_t highest = std::max_element(tree.begin(), tree.end(), [](const auto& a, const auto& b) {
                                  return a.number < b.number;
                                })->number;
  // Page 1's second cell, given the child of its first: a page reached twice.
  const auto be16 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) << 8 | static_cast<unsigned char>(bytes[at + 1]));
  };
  const std::size_t second_cell = be16(100 + 14);
  const std::string first_child = bytes.substr(be16(100 + 12), 4);
  // The record of an automatic index's row, one byte a serial type: header size 6, then
  // the types of type, name, tbl_name, rootpage and sql (NULL).
  const std::size_t index_row = bytes.find("indexsqlite_autoindex_extra_5_1") - 6;
  ASSERT_EQ(bytes[index_row], 6);
  ASSERT_EQ(bytes[index_row + 5], 0);

  struct Case {
    const char* what;
    std::size_t offset;
    std::string bytes;
  };
  const Case cases[] = {
      {"child pointer past the end", 100 + 8, page_number(pages + 1)},
      {"child pointer to page 0", 100 + 8, page_number(0)},
      {"a child that is the page itself", 100 + 8, page_number(1)},
      {"cell pointer past the page", 100 + 12, std::string{"\x02\x00", 2}},
      {"cell pointer into the page header", 100 + 12, std::string{"\x00\x6c", 2}},
      {"the root an index page", 100, "\x0a"},
      {"overflow pointer to page 0", pointer_at, page_number(0)},
      {"overflow pointer past the end", pointer_at, page_number(pages + 7)},
      {"overflow chain longer than its payload", (last->number - 1) * page_size, page_number(2)},
      {"overflow chain that loops", (last->number - 1) * page_size, page_number(first->number)},
      {"overflow chain cut short", (first->number - 1) * page_size, page_number(0)},
      {"page size no power of two", 16, std::string{"\x03\x00", 2}},
      {"usable size under 480", 20, "\x21"},
      {"UTF-16 text", 56, page_number(2)},
      {"not a SQLite header", 0, "SQLite format 4"},
      {"two cells sharing one child", second_cell, first_child},
      {"a record of four columns", index_row, "\x05"},
      {"a name stored as a blob", index_row + 2, std::string(1, static_cast<char>(bytes[index_row + 2] - 1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = copy_of_base();
    test::patch_file(file, c.offset, c.bytes);
    EXPECT_TRUE(is_not_a_backup(check_file(file)));
  }

  // Cut before the end of the header, of page 1, and inside the schema's last page.
  for (const std::size_t length : {std::size_t{0}, std::size_t{99}, std::size_t{600}, (highest - 1) * page_size + 100}) {
    SCOPED_TRACE("cut to " + std::to_string(length) + " bytes");
    const fs::path file = copy_of_base();
    fs::resize_file(file, length);
    EXPECT_TRUE(is_not_a_backup(check_file(file)));
  }
}

TEST_F(SchemaPagesTest, AFailedReadIsAnIoFailure) {
  EXPECT_EQ(require_no_statistics_tables(-1).error().kind, BackupErrorKind::Io);
  OpenFile write_only(::open(copy_of_base().c_str(), O_WRONLY | O_CLOEXEC));
  const auto outcome = require_no_statistics_tables(write_only.descriptor());
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().kind, BackupErrorKind::Io);
}

// Random damage to page 1 and the schema's other pages: every answer is a success or
// not-a-backup, never a crash, a hang or another failure.
TEST_F(SchemaPagesTest, RandomDamageToTheSchemaPagesIsReadOrRefused) {
  const std::string original = test::file_bytes(*base_file_);
  // Mostly the pages of the tree (page 1 among them); overflow pages, which hold only
  // the CREATE texts, now and then.
  std::vector<std::uint32_t> tree_pages;
  std::vector<std::uint32_t> overflow_pages;
  for (const SchemaPage& page : schema_pages(*base_file_)) {
    (page.kind == "overflow" ? overflow_pages : tree_pages).push_back(page.number);
  }
  ASSERT_GT(tree_pages.size(), 20u);
  ASSERT_FALSE(overflow_pages.empty());
  std::mt19937 random(20240611);
  const fs::path file = copy_of_base("damaged.sqlite3");
  int refused = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<std::size_t> flipped;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < flips; ++i) {
      const auto& pages = random() % 4 == 0 ? overflow_pages : tree_pages;
      const std::size_t at = (pages[random() % pages.size()] - 1) * std::size_t{512} + random() % 512;
      test::patch_file(file, at, std::string(1, static_cast<char>(original[at] ^ (1u << (random() % 8)))));
      flipped.push_back(at);
    }
    const auto outcome = check_file(file);
    ASSERT_TRUE(outcome.has_value() || is_not_a_backup(outcome)) << "round " << round;
    if (!outcome) ++refused;
    for (const std::size_t at : flipped) test::patch_file(file, at, original.substr(at, 1));
  }
  // The damage reaches the structure often enough to mean something.
  EXPECT_GT(refused, 40);
}

}  // namespace
}  // namespace tv
