// Tables as SQLite reads them: the pieces the program's own tables do not show (a key of
// several columns, keys in another order, names in other letter case).
#include "maintenance/table_shape.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace tv {
namespace {

// The shape of table `t` after `sql` ran on an empty database.
TableShape shape_of(std::string_view sql) {
  // Each call opens a database of its own, so the tables t of two calls never meet. The shape
  // holds its own strings and outlives the connection.
  auto db = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY);
  EXPECT_TRUE(db.has_value());
  EXPECT_TRUE(db->exec("CREATE TABLE p (a, b, PRIMARY KEY (a, b)); " + std::string(sql)).has_value()) << sql;
  auto shape = read_table_shape(*db, "t");
  EXPECT_TRUE(shape.has_value() && shape->has_value()) << sql;
  // After a failed read the empty shape has an empty type, which matches no table read properly,
  // so the comparison fails as well.
  return shape && *shape ? std::move(**shape) : TableShape{};
}

TEST(TableShapeTest, ForeignKeysAreReadWholeInTheirColumnOrderAndComparedAsASet) {
  const TableShape wanted = shape_of(
      "CREATE TABLE t (x TEXT, y TEXT, FOREIGN KEY (x, y) REFERENCES p (a, b), FOREIGN KEY (y) REFERENCES p ON DELETE CASCADE)");
  // Makes sure the keys were read at all; two empty lists would also compare as the same.
  ASSERT_EQ(wanted.foreign_keys.size(), 2u);
  // Columns and keys stand in the other order and the names in the other letter case. The table is
  // declared as T and still found as t.
  EXPECT_EQ(match_shape(shape_of("CREATE TABLE T (Y text, X text, FOREIGN KEY (Y) REFERENCES P ON DELETE CASCADE, "
                                 "FOREIGN KEY (X, Y) REFERENCES P (A, B))"),
                        wanted),
            DefinitionMatch::Same);
  EXPECT_EQ(match_shape(shape_of("CREATE TABLE t (x TEXT, y TEXT, FOREIGN KEY (y) REFERENCES p ON DELETE CASCADE)"), wanted),
            DefinitionMatch::Partial);
  // In turn: the same pairs in another order within the key, a referenced column named where the
  // program names none, one key given twice, and an added ON UPDATE action.
  for (std::string_view other : {
           "CREATE TABLE t (x TEXT, y TEXT, FOREIGN KEY (y, x) REFERENCES p (b, a), FOREIGN KEY (y) REFERENCES p "
           "ON DELETE CASCADE)",
           "CREATE TABLE t (x TEXT, y TEXT, FOREIGN KEY (x, y) REFERENCES p (a, b), FOREIGN KEY (y) REFERENCES p (a) "
           "ON DELETE CASCADE)",
           "CREATE TABLE t (x TEXT, y TEXT, FOREIGN KEY (x, y) REFERENCES p (a, b), FOREIGN KEY (x, y) REFERENCES p (a, b), "
           "FOREIGN KEY (y) REFERENCES p ON DELETE CASCADE)",
           "CREATE TABLE t (x TEXT, y TEXT, FOREIGN KEY (x, y) REFERENCES p (a, b), FOREIGN KEY (y) REFERENCES p "
           "ON DELETE CASCADE ON UPDATE SET NULL)",
       }) {
    EXPECT_EQ(match_shape(shape_of(other), wanted), DefinitionMatch::Other) << other;
  }
}

TEST(TableShapeTest, ADefaultIsComparedByItsTokensAndATableThatIsNoneHasNoShape) {
  const TableShape wanted = shape_of("CREATE TABLE t (at TEXT NOT NULL DEFAULT (datetime('now')))");
  // Spacing, the comment and the case of the function name drop out, while the text of 'now' must
  // stay exact. In the last case below, "now" is an identifier, not a string.
  EXPECT_EQ(match_shape(shape_of("CREATE TABLE t (at TEXT NOT NULL DEFAULT ( DATETIME ( 'now' ) /* now */ ))"), wanted),
            DefinitionMatch::Same);
  EXPECT_EQ(match_shape(shape_of("CREATE TABLE t (at TEXT NOT NULL DEFAULT (datetime('NOW')))"), wanted),
            DefinitionMatch::Other);
  EXPECT_EQ(match_shape(shape_of("CREATE TABLE t (at TEXT NOT NULL DEFAULT \"now\")"), wanted), DefinitionMatch::Other);

  auto db = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY);
  ASSERT_TRUE(db.has_value());
  ASSERT_TRUE(db->exec("CREATE VIEW v AS SELECT 1 AS one").has_value());
  // An absent table is an answer, not an error: the outer value is there and the inner one is
  // empty.
  auto missing = read_table_shape(*db, "t");
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(missing->has_value());
  // For a view the reading stops after its kind, before any column metadata is asked for, so it
  // succeeds.
  auto view = read_table_shape(*db, "v");
  ASSERT_TRUE(view.has_value() && view->has_value());
  EXPECT_EQ((*view)->type, "view");
}

}  // namespace
}  // namespace tv
