// Table definitions in their compared form: spelling that SQLite ignores does not count,
// everything that changes the table does.
#include "maintenance/table_definition.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace tv {
namespace {

// Each test hands CREATE TABLE texts to read_table_definition and judges the two results with
// match_definition; only the last one looks at the tokens themselves. kUsers serves as the
// program's definition in the first three tests, which reach it through match, while the tests on
// quoted words and keyword names bring definitions of their own. No database is opened, so the
// texts are judged as text alone. A text that is expected to be read is asserted to be so before
// its result is used.
constexpr std::string_view kUsers =
    "CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, status TEXT NOT NULL CHECK (status IN ('active', 'ended')), "
    "is_archived INTEGER NOT NULL DEFAULT 0, note TEXT, FOREIGN KEY (id) REFERENCES staff(id), UNIQUE (status, note))";

// A text that cannot be read answers Other, just like one that differs, so a caller cannot tell
// the two apart. Were kUsers itself not readable, every call would answer Other; the tests that
// expect Same and Partial would then fail.
DefinitionMatch match(std::string_view found) {
  const auto wanted = read_table_definition(kUsers);
  const auto read = read_table_definition(found);
  if (!wanted || !read) return DefinitionMatch::Other;
  return match_definition(*read, *wanted);
}

TEST(TableDefinitionTest, SpellingThatSqliteIgnoresIsTheSameTable) {
  // The second text changes letter case, spacing, all three ways of quoting a name and both kinds
  // of comment, and also puts UNIQUE before FOREIGN KEY, since constraints are compared as a set.
  // The literals 'active' and 'ended' stay exactly as they are, because their letters do count.
  for (std::string_view same : std::initializer_list<std::string_view>{
           kUsers,
           "create table \"Users\"(\n  [id] integer primary key autoincrement, -- the id\n"
           "  `STATUS` text not null check(status in('active','ended')),\n"
           "  /* flags */ is_archived INTEGER NOT NULL DEFAULT 0,note TEXT,"
           "UNIQUE(status,note), FOREIGN KEY(id) REFERENCES staff(id))",
           // Columns in another order, as a migration that added one leaves them.
           "CREATE TABLE users (note TEXT, id INTEGER PRIMARY KEY AUTOINCREMENT, is_archived INTEGER NOT NULL DEFAULT 0, "
           "status TEXT NOT NULL CHECK (status IN ('active', 'ended')), FOREIGN KEY (id) REFERENCES staff(id), "
           "UNIQUE (status, note))",
       }) {
    EXPECT_EQ(match(same), DefinitionMatch::Same) << same;
  }
}

TEST(TableDefinitionTest, AnythingThatChangesTheTableIsAnotherOne) {
  // Up to the texts that define no table, each one departs from kUsers in a single place, so a
  // failure points at one rule. The default shows the kinds: 0 is the token n0, '0' is s'0' and
  // "0" is i0, three different tokens. With note given twice, the second finds the one wanted note
  // already taken. With memo, a column is missing and a foreign one is present, and the foreign
  // one decides: Other, not Partial.
  for (std::string_view other : std::initializer_list<std::string_view>{
           // A literal is compared letter by letter, and by its kind.
           "CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, status TEXT NOT NULL CHECK (status IN ('Active', 'ended')), "
           "is_archived INTEGER NOT NULL DEFAULT 0, note TEXT, FOREIGN KEY (id) REFERENCES staff(id), UNIQUE (status, note))",
           "CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, status TEXT NOT NULL CHECK (status IN ('active', 'ended')), "
           "is_archived INTEGER NOT NULL DEFAULT '0', note TEXT, FOREIGN KEY (id) REFERENCES staff(id), UNIQUE (status, note))",
           "CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, status TEXT NOT NULL CHECK (status IN ('active', 'ended')), "
           "is_archived INTEGER NOT NULL DEFAULT \"0\", note TEXT, FOREIGN KEY (id) REFERENCES staff(id), UNIQUE (status, note))",
           // A clause added to a column, a constraint added, a table option.
           "CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, status TEXT NOT NULL CHECK (status IN ('active', 'ended')), "
           "is_archived INTEGER NOT NULL DEFAULT 0, note TEXT COLLATE nocase, FOREIGN KEY (id) REFERENCES staff(id), "
           "UNIQUE (status, note))",
           "CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, status TEXT NOT NULL CHECK (status IN ('active', 'ended')), "
           "is_archived INTEGER NOT NULL DEFAULT 0, note TEXT, FOREIGN KEY (id) REFERENCES staff(id), UNIQUE (status, note), "
           "CHECK (length(note) < 9))",
           "CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, status TEXT NOT NULL CHECK (status IN ('active', 'ended')), "
           "is_archived INTEGER NOT NULL DEFAULT 0, note TEXT, FOREIGN KEY (id) REFERENCES staff(id), UNIQUE (status, note)) STRICT",
           // A column twice, another name, another column.
           "CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, status TEXT NOT NULL CHECK (status IN ('active', 'ended')), "
           "is_archived INTEGER NOT NULL DEFAULT 0, note TEXT, note TEXT, FOREIGN KEY (id) REFERENCES staff(id), "
           "UNIQUE (status, note))",
           "CREATE TABLE people (id INTEGER PRIMARY KEY AUTOINCREMENT, status TEXT NOT NULL CHECK (status IN ('active', 'ended')), "
           "is_archived INTEGER NOT NULL DEFAULT 0, note TEXT, FOREIGN KEY (id) REFERENCES staff(id), UNIQUE (status, note))",
           "CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, status TEXT NOT NULL CHECK (status IN ('active', 'ended')), "
           "is_archived INTEGER NOT NULL DEFAULT 0, memo TEXT, FOREIGN KEY (id) REFERENCES staff(id), UNIQUE (status, note))",
           // Texts that are no table definition at all.
           "CREATE TABLE users AS SELECT 1",
           "CREATE TABLE users (id INTEGER, note TEXT DEFAULT 'open",
           "CREATE TABLE users (id INTEGER /* open",
           "CREATE VIEW users AS SELECT 1",
       }) {
    // The last four texts get Other from match because they cannot be read as a table; the ones
    // before them get it from the comparison.
    EXPECT_EQ(match(other), DefinitionMatch::Other) << other;
  }
}

TEST(TableDefinitionTest, ATableLackingOnlySomeOfTheProgramsColumnsIsPartial) {
  // Two of the four columns are there and both constraints are, so the columns stand as incomplete
  // and the constraints as complete, which makes Partial. UNIQUE still names the absent note:
  // SQLite would refuse to create such a table, but the comparison of texts does not look up the
  // names inside a constraint.
  EXPECT_EQ(match("CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, status TEXT NOT NULL CHECK (status IN "
                  "('active', 'ended')), FOREIGN KEY (id) REFERENCES staff(id), UNIQUE (status, note))"),
            DefinitionMatch::Partial);
}

// A quoted word is a name to SQLite, never a keyword: a column typed TEXT "NOT" "NULL"
// has no NOT NULL, and v IS NOT "NULL" compares v with a string.
TEST(TableDefinitionTest, AQuotedKeywordIsANameAndNeverTheKeyword) {
  // The program's definition and a text that differs from it only in quoting a keyword.
  struct Case {
    std::string_view wanted, found;
  };
  // The first three pairs try each quoting style on the same column: the bare words give knot and
  // knull, the quoted ones inot and inull. The later pairs move the quoted word into a CHECK, a
  // column constraint, the start of a table constraint and the table options, since each of these
  // places is read separately.
  for (const Case& c : std::initializer_list<Case>{
           {"CREATE TABLE t (v TEXT NOT NULL)", "CREATE TABLE t (v TEXT \"NOT\" \"NULL\")"},
           {"CREATE TABLE t (v TEXT NOT NULL)", "CREATE TABLE t (v TEXT [NOT] [NULL])"},
           {"CREATE TABLE t (v TEXT NOT NULL)", "CREATE TABLE t (v TEXT `NOT` `NULL`)"},
           {"CREATE TABLE t (v TEXT CHECK (v IS NOT NULL))", "CREATE TABLE t (v TEXT CHECK (v IS NOT \"NULL\"))"},
           {"CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT)",
            "CREATE TABLE t (id INTEGER PRIMARY KEY \"AUTOINCREMENT\")"},
           {"CREATE TABLE t (a TEXT, UNIQUE (a))", "CREATE TABLE t (a TEXT, \"UNIQUE\" (a))"},
           {"CREATE TABLE t (a TEXT) WITHOUT ROWID", "CREATE TABLE t (a TEXT) \"WITHOUT\" \"ROWID\""},
       }) {
    const auto wanted = read_table_definition(c.wanted);
    const auto found = read_table_definition(c.found);
    // Checked first because wanted is dereferenced below; a wanted text that cannot be read would
    // otherwise be undefined behaviour instead of a failed test.
    ASSERT_TRUE(wanted.has_value()) << c.wanted;
    // Either outcome will do: the reader may refuse the text, or read it as a different table.
    // What must not happen is Same or Partial.
    EXPECT_TRUE(!found || match_definition(*found, *wanted) == DefinitionMatch::Other) << c.found;
  }
}

// A column named by a keyword is a column however it is quoted; a quoted CHECK is no
// table constraint but a column of that name.
TEST(TableDefinitionTest, ANameThatIsAKeywordIsStillReadAsAName) {
  // Here key is a bare keyword used as a name. Its token would be kkey and that of the quoted form
  // ikey, but a column's name is kept without the kind letter, so both compare as key.
  const auto wanted = read_table_definition("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
  ASSERT_TRUE(wanted.has_value());
  for (std::string_view same : {"CREATE TABLE settings (\"key\" TEXT PRIMARY KEY, [value] TEXT NOT NULL)",
                                "create table [settings] (`KEY` text primary key, value text not null)"}) {
    const auto found = read_table_definition(same);
    ASSERT_TRUE(found.has_value()) << same;
    EXPECT_EQ(match_definition(*found, *wanted), DefinitionMatch::Same) << same;
  }
  // The same word in both roles: quoted it starts a column, bare it starts a table constraint. One
  // of each must come out.
  const auto quoted = read_table_definition("CREATE TABLE t (\"check\" TEXT, CHECK (1))");
  ASSERT_TRUE(quoted.has_value());
  ASSERT_EQ(quoted->columns.size(), 1u);
  EXPECT_EQ(quoted->columns[0].first, "check");
  EXPECT_EQ(quoted->constraints.size(), 1u);
}

TEST(TableDefinitionTest, TokensKeepTheirKindAndLiteralsTheirText) {
  // Each piece of the input stands for one rule. The string keeps its quotes and its doubled
  // quote, the blob is lowered to b'0a', and <= and ->> must each come out whole instead of as
  // single characters. The last five words pair keywords with quoted names: NOT gives knot, "Not"
  // gives inot, `Key` gives ikey and key gives kkey.
  const auto tokens = definition_tokens("a \"B\" 'It''s' X'0A' 1.5e+3 <= ->> , NOT \"Not\" [null] `Key` key");
  ASSERT_TRUE(tokens.has_value());
  EXPECT_EQ(*tokens, (std::vector<DefinitionToken>{"ia", "ib", "s'It''s'", "b'0a'", "n1.5e+3", "p<=", "p->>", "p,", "knot",
                                                   "inot", "inull", "ikey", "kkey"}));
}

}  // namespace
}  // namespace tv
