// Table definitions in their compared form (see table_definition.h). The tokens follow
// SQLite's own lexer closely enough that any text SQLite accepts is cut where SQLite cuts
// it; a text it would cut otherwise can only come out as different tokens, never as the
// program's own, so a doubtful text is refused rather than let through.
#include "maintenance/table_definition.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>

#include "base/text.h"

namespace tv {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_id_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool is_id_char(char c) { return is_id_start(c) || is_digit(c) || c == '$'; }

// The end of a quoted run that starts at `begin` (at its opening quote) and ends with
// `close`, a doubled `close` standing for itself when `doubles`; none when unterminated.
std::optional<std::size_t> quoted_end(std::string_view sql, std::size_t begin, char close, bool doubles) {
  for (std::size_t i = begin + 1; i < sql.size(); ++i) {
    if (sql[i] != close) continue;
    if (doubles && i + 1 < sql.size() && sql[i + 1] == close) {
      ++i;
      continue;
    }
    return i + 1;
  }
  return std::nullopt;
}

// The name inside a quoted identifier token, its doubled quotes made single.
std::string unquoted(std::string_view token, char close, bool doubles) {
  std::string name;
  for (std::size_t i = 1; i + 1 < token.size(); ++i) {
    name += token[i];
    if (doubles && token[i] == close) ++i;
  }
  return name;
}

std::size_t number_end(std::string_view sql, std::size_t i) {
  while (i < sql.size()) {
    const char c = sql[i];
    if ((c == 'e' || c == 'E') && i + 1 < sql.size() && (sql[i + 1] == '+' || sql[i + 1] == '-')) {
      i += 2;
    } else if (is_id_char(c) || c == '.') {
      ++i;
    } else {
      break;
    }
  }
  return i;
}

constexpr std::array<std::string_view, 10> kLongOperators{"->>", "->", "||", "<=", ">=",
                                                          "==",  "!=", "<>", "<<", ">>"};

bool is_table_constraint(const std::vector<DefinitionToken>& item) {
  static constexpr std::array<std::string_view, 5> kOpeners{"kconstraint", "kprimary", "kunique", "kcheck",
                                                            "kforeign"};
  return std::find(kOpeners.begin(), kOpeners.end(), item.front()) != kOpeners.end();
}

bool is_punctuation(const DefinitionToken& token, char c) { return token.size() == 2 && token[0] == 'p' && token[1] == c; }

// A token that can name a table or a column: an identifier, or a bare keyword, which
// SQLite takes as a name where its grammar wants one (a column called key).
bool is_name(const DefinitionToken& token) { return token[0] == 'i' || token[0] == 'k'; }

}  // namespace

std::optional<std::vector<DefinitionToken>> definition_tokens(std::string_view sql) {
  std::vector<DefinitionToken> tokens;
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (is_space(c)) {
      ++i;
    } else if (sql.substr(i, 2) == "--") {
      const std::size_t end = sql.find('\n', i);
      i = end == std::string_view::npos ? sql.size() : end + 1;
    } else if (sql.substr(i, 2) == "/*") {
      const std::size_t end = sql.find("*/", i + 2);
      if (end == std::string_view::npos) return std::nullopt;
      i = end + 2;
    } else if (c == '\'') {
      const auto end = quoted_end(sql, i, '\'', true);
      if (!end) return std::nullopt;
      tokens.push_back("s" + std::string(sql.substr(i, *end - i)));
      i = *end;
    } else if ((c == 'x' || c == 'X') && i + 1 < sql.size() && sql[i + 1] == '\'') {
      const auto end = quoted_end(sql, i + 1, '\'', false);
      if (!end) return std::nullopt;
      tokens.push_back("b" + ascii_lower(std::string(sql.substr(i + 1, *end - i - 1))));
      i = *end;
    } else if (c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      const bool doubles = c != '[';
      const auto end = quoted_end(sql, i, close, doubles);
      if (!end) return std::nullopt;
      tokens.push_back("i" + ascii_lower(unquoted(sql.substr(i, *end - i), close, doubles)));
      i = *end;
    } else if (is_id_start(c)) {
      std::size_t end = i + 1;
      while (end < sql.size() && is_id_char(sql[end])) ++end;
      // Only a bare word can be a keyword: "NOT" and [NULL] are names to SQLite, and a
      // column typed TEXT "NOT" "NULL" may hold NULL.
      const std::string_view word = sql.substr(i, end - i);
      const bool keyword = sqlite3_keyword_check(word.data(), static_cast<int>(word.size())) != 0;
      tokens.push_back((keyword ? "k" : "i") + ascii_lower(std::string(word)));
      i = end;
    } else if (is_digit(c) || (c == '.' && i + 1 < sql.size() && is_digit(sql[i + 1]))) {
      const std::size_t end = number_end(sql, i);
      tokens.push_back("n" + ascii_lower(std::string(sql.substr(i, end - i))));
      i = end;
    } else {
      std::size_t length = 1;
      for (std::string_view op : kLongOperators) {
        if (sql.substr(i, op.size()) == op) {
          length = op.size();
          break;
        }
      }
      tokens.push_back("p" + std::string(sql.substr(i, length)));
      i += length;
    }
  }
  return tokens;
}

std::optional<TableDefinition> read_table_definition(std::string_view sql) {
  auto tokens = definition_tokens(sql);
  if (!tokens || tokens->size() < 5) return std::nullopt;
  const std::vector<DefinitionToken>& t = *tokens;
  if (t[0] != "kcreate" || t[1] != "ktable" || !is_name(t[2]) || !is_punctuation(t[3], '(')) return std::nullopt;

  TableDefinition definition;
  definition.name = t[2].substr(1);
  std::vector<std::vector<DefinitionToken>> items(1);
  int depth = 1;
  std::size_t i = 4;
  for (; i < t.size(); ++i) {
    if (is_punctuation(t[i], '(')) ++depth;
    if (is_punctuation(t[i], ')') && --depth == 0) break;
    if (depth == 1 && is_punctuation(t[i], ',')) {
      items.emplace_back();
      continue;
    }
    items.back().push_back(t[i]);
  }
  if (depth != 0) return std::nullopt;
  definition.options.assign(t.begin() + static_cast<std::ptrdiff_t>(i) + 1, t.end());

  for (std::vector<DefinitionToken>& item : items) {
    if (item.empty()) return std::nullopt;
    if (is_table_constraint(item)) {
      definition.constraints.push_back(std::move(item));
      continue;
    }
    if (!is_name(item.front())) return std::nullopt;
    std::string name = item.front().substr(1);
    item.erase(item.begin());
    definition.columns.emplace_back(std::move(name), std::move(item));
  }
  return definition;
}

DefinitionMatch weaker_match(DefinitionMatch a, DefinitionMatch b) {
  if (a == DefinitionMatch::Other || b == DefinitionMatch::Other) return DefinitionMatch::Other;
  return a == DefinitionMatch::Same && b == DefinitionMatch::Same ? DefinitionMatch::Same : DefinitionMatch::Partial;
}

DefinitionMatch match_of_parts(std::optional<bool> a, std::optional<bool> b) {
  const auto as_match = [](std::optional<bool> parts) {
    if (!parts) return DefinitionMatch::Other;
    return *parts ? DefinitionMatch::Same : DefinitionMatch::Partial;
  };
  return weaker_match(as_match(a), as_match(b));
}

DefinitionMatch match_definition(const TableDefinition& found, const TableDefinition& wanted) {
  if (found.name != wanted.name || found.options != wanted.options) return DefinitionMatch::Other;
  return match_of_parts(parts_within(found.columns, wanted.columns), parts_within(found.constraints, wanted.constraints));
}

}  // namespace tv
