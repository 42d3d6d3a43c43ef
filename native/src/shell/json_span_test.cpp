// Tests of the shape-only JSON scanner: where a value ends, what is not a value, and
// that nesting depth cannot overflow the stack.
#include "shell/json_span.h"

#include <gtest/gtest.h>

#include <string>

namespace tv {
namespace {

struct SpanCase {
  std::string text;
  std::optional<std::size_t> end;
};

TEST(JsonSpan, FindsTheEndOfOneValue) {
  const SpanCase cases[] = {
      {"0", 1},
      {"-0.5e+3", 7},
      {"12E7", 4},
      {"true", 4},
      {"false,", 5},
      {"null", 4},
      {R"("a\"b\\c\/\b\f\n\r\t\u00e9")", 27},
      {"\"\xe3\x83\x88\"", 5},  // UTF-8 bytes pass untouched
      {R"("\ud800")", 8},       // surrogates are the real parser's business
      {"  [1, [2, {}], {\"a\": [true]}]  x", 29},
      {"{\"a\":1,\"b\":{\"c\":[]}}", 20},
      {"1 2", 1},
      {"[] ", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_value_end(c.text, 0), c.end) << c.text;
  }
}

TEST(JsonSpan, RefusesWhatIsNoValue) {
  const std::string cases[] = {
      "",           " ",     "[01]", "1.",         ".5",        "+1",       "-",
      "1e",         "tru",   "nul",  "\"open",     "\"\x01\"",  R"("\q")",  R"("\u12G4")",
      R"("\u12")",  "[1 2]", "[1,]", "[,1]",       "{\"a\" 1}", "{\"a\":}", "{a:1}",
      "{\"a\":1,}", "{1:2}", "[",    "{\"a\":[1}", "]",
  };
  for (const auto& text : cases) {
    EXPECT_EQ(json_value_end(text, 0), std::nullopt) << text;
  }
}

TEST(JsonSpan, StartsAtTheGivenOffset) {
  const std::string text = R"({"args": {"x": [1]} })";
  EXPECT_EQ(json_value_end(text, 8), 19u);  // from the blank before the args object
  EXPECT_EQ(json_string_end(text, 1), 7u);
  EXPECT_EQ(json_string_end(text, 2), std::nullopt);  // not at a quote
}

TEST(JsonSpan, SurvivesDeepNesting) {
  const std::size_t depth = 200000;
  std::string deep = std::string(depth, '[') + std::string(depth, ']');
  EXPECT_EQ(json_value_end(deep, 0), deep.size());
  deep.pop_back();
  EXPECT_EQ(json_value_end(deep, 0), std::nullopt);
}

}  // namespace
}  // namespace tv
