// The writer's bytes against nlohmann's dump (no indent, ensure_ascii off, replace), which
// replies were always made with: every character, every short byte sequence around the
// UTF-8 boundaries, random byte strings, numbers at their limits, and nesting.
#include "base/json_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tv {
namespace {

using nlohmann::ordered_json;

// Gives the reference side of each comparison. The replace handler matters because the default one
// throws on ill-formed UTF-8, and many texts here are ill-formed on purpose.
std::string dumped(const ordered_json& value) {
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Each text gets a fresh writer, so nothing left from an earlier text can alter the result.
std::string written(std::string_view text) {
  JsonWriter out;
  out.string(text);
  return out.take();
}

// Counts the texts that the writer writes otherwise than nlohmann and shows the first few.
class Comparison {
 public:
  void check(const std::string& text) {
    // Counted before the comparison, so that the total named at the end takes in the failing texts
    // too.
    ++checked_;
    const std::string expected = dumped(ordered_json(text));
    const std::string actual = written(text);
    if (expected == actual) return;
    // Only the first five failures print their bytes; from the sixth on they are just counted,
    // since one broken rule could fail a million texts. ADD_FAILURE does not return, so the loop
    // of the caller goes on.
    if (++failures_ <= 5) ADD_FAILURE() << "text " << hex(text) << ": nlohmann " << hex(expected) << ", writer " << hex(actual);
  }
  // The verdict falls when the object leaves its test's scope, so a test needs no closing call.
  // EXPECT is required here: the ASSERT forms return a value expression that a destructor does not
  // allow.
  ~Comparison() {
    EXPECT_EQ(failures_, 0u) << "of " << checked_ << " texts";
    // A loop that ran over nothing would otherwise pass unnoticed.
    EXPECT_GT(checked_, 0u);
  }

 private:
  static std::string hex(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned, 0xE3 gives the digits 14 and 3, "E3 "; as a negative char the shift would
    // index before the table.
    for (unsigned char c : bytes) {
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      out += ' ';
    }
    return out;
  }
  std::size_t checked_ = 0;
  std::size_t failures_ = 0;
};

// The bytes of `c` in the UTF-8 pattern, surrogates and values above U+10FFFF included.
std::string encode(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+3042 becomes E3 81 82, and the surrogate U+D800 becomes ED A0 80, which has the three-byte
    // shape but is not valid UTF-8.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Three bits go into the lead byte, so 0x110000 gives F4 90 80 80 and 0x1FFFFF gives F7 BF BF
    // BF.
    out += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

TEST(JsonWriterString, EveryCharacterAndEncodedSurrogateAsNlohmannWritesIt) {
  Comparison comparison;
  // The letters on both sides show whether a sequence swallows the byte after it or disturbs the
  // one before.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) comparison.check("a" + encode(c) + "b");
  // Four-byte patterns above U+10FFFF, up to the largest the lead byte F7 can hold.
  for (char32_t c = 0x110000; c <= 0x1FFFFF; c += 0x111) comparison.check(encode(c));
}

TEST(JsonWriterString, EveryOneAndTwoByteTextAsNlohmannWritesIt) {
  Comparison comparison;
  for (int a = 0; a < 256; ++a) {
    // Parentheses mean one copy of the byte, zero included; braces would make a two-byte text of 1
    // and the byte.
    comparison.check(std::string(1, static_cast<char>(a)));
    // Here braces are needed: with parentheses the first byte would be taken as a repeat count.
    for (int b = 0; b < 256; ++b) comparison.check(std::string{static_cast<char>(a), static_cast<char>(b)});
  }
}

// Three- and four-byte texts behind every lead byte from 0xC0 up, with every second byte
// and the bytes around each range boundary after it; also cut short and followed by text.
TEST(JsonWriterString, LongerSequencesAroundEveryBoundaryAsNlohmannWritesThem) {
  // 0x7F, 0x80, 0xBF and 0xC0 lie on either side of the continuation range; 0x22 and 0x5C need an
  // escape of their own even after a broken sequence; 0xC2, 0xE0 and 0xF0 start a new sequence
  // where a continuation was due.
  const unsigned char edges[] = {0x00, 0x22, 0x5C, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xE0, 0xF0, 0xFF};
  Comparison comparison;
  for (int lead = 0xC0; lead < 256; ++lead) {
    for (int second = 0; second < 256; ++second) {
      for (unsigned char third : edges) {
        std::string text{static_cast<char>(lead), static_cast<char>(second), static_cast<char>(third)};
        comparison.check(text);
        comparison.check(text + "x");
        // Lead bytes below 0xF0 announce at most three bytes, so a fourth edge byte is tried only
        // from 0xF0 up.
        if (lead < 0xF0) continue;
        for (unsigned char fourth : edges) comparison.check(text + static_cast<char>(fourth));
      }
    }
  }
}

TEST(JsonWriterString, RandomByteTextsAsNlohmannWritesThem) {
  const unsigned char alphabet[] = {0x00, 0x08, 0x0A, 0x1F, 0x20, 0x22, 0x2F, 0x5C, 0x61, 0x7F, 0x80, 0x81, 0x8F,
                                    0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE3, 0xED, 0xEE, 0xEF,
                                    0xF0, 0xF1, 0xF4, 0xF5, 0xF8, 0xFE, 0xFF};
  // The fixed seed repeats the same texts on each run with the same standard library, so a failure
  // can be reproduced.
  std::mt19937 random(20261216);
  std::uniform_int_distribution<std::size_t> length(0, 16);
  // Both ends of the distribution are included, hence the -1; sizeof equals the element count
  // because the elements are single bytes.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
  Comparison comparison;
  for (int i = 0; i < 200000; ++i) {
    std::string text(length(random), '\0');
    for (char& c : text) c = static_cast<char>(alphabet[pick(random)]);
    comparison.check(text);
  }
}

TEST(JsonWriterString, TextsRecordsHoldAsNlohmannWritesThem) {
  Comparison comparison;
  // The text with a NUL inside passes its length, 10, since a plain literal would end at the NUL.
  for (const std::string& text : {
           std::string(), std::string("\"quoted\" and \\back\\"), std::string("\b\t\n\f\r\x01\x1b\x1f\x7f"),
           std::string("nul\0inside", 10), std::string("行1\r\n行2\u2028\u2029"), std::string("絵文字 😀👩‍👧 ok"),
           std::string("半角ｶﾅ と 全角カナ"), std::string("\xef\xbb\xbf" "BOM"), std::string("\xef\xbf\xbd already"),
           std::string("\xc0\xaf overlong slash"), std::string("\xe0\x80\xaf overlong"), std::string("\xf0\x80\x80\xaf"),
           std::string("\xed\xa0\x80 lone high"), std::string("\xed\xbf\xbf lone low"),
           std::string("\xed\xa0\xbd\xed\xb8\x80 pair as CESU-8"), std::string("\xf4\x90\x80\x80 above"),
           std::string("cut \xe3\x81"), std::string("\xe3\x81 cut"), std::string("\x80\x80\x80"),
           std::string("\xff\xfe"), std::string("a\xc3"), std::string(100000, 'x') + "\xff",
       }) {
    comparison.check(text);
  }
}

// Texts longer than the pieces the writer takes them in: sequences and escapes across
// every place of a piece's end, a text of nothing but escapes, invalid bytes far in.
TEST(JsonWriterString, LongTextsAsNlohmannWritesThem) {
  // The pattern is 20 bytes long. The literal is split after \x01 because b and c are hex digits
  // and would join the escape.
  const std::string pattern = "日本語\"\\\n😀a\x01" "bc";
  Comparison comparison;
  for (std::size_t length : {4090u, 4095u, 4096u, 4097u, 4103u, 8192u, 12290u}) {
    // Shifts 0 to 19 start the text at each byte of the pattern, in the middle of a character too:
    // shift 1 begins with two stray continuation bytes.
    for (std::size_t shift = 0; shift < pattern.size(); ++shift) {
      std::string text;
      while (text.size() < length + shift) text += pattern;
      // The loop above built at least length + shift bytes, so the cut has exactly `length`.
      text = text.substr(shift, length);
      comparison.check(text);
      comparison.check(text + "\xe3\x81");
      comparison.check(text.substr(0, length / 2) + "\xc0\xaf" + text.substr(length / 2));
    }
  }
  comparison.check(std::string(10000, '\x1f'));
  comparison.check(std::string(10000, '"'));
  comparison.check(std::string(9999, 'x') + "😀" + std::string(3, '\x00'));
}

TEST(JsonWriter, WritesNumbersAtTheirLimitsAndTheLiterals) {
  const std::int64_t min = std::numeric_limits<std::int64_t>::min();
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  const std::uint64_t umax = std::numeric_limits<std::uint64_t>::max();
  JsonWriter out;
  out.begin_array();
  // The smallest value has no positive counterpart in 64 signed bits, so negating it before
  // writing its digits would overflow.
  for (std::int64_t n : {min, min + 1, std::int64_t{-1}, std::int64_t{0}, std::int64_t{7}, max}) out.number(n);
  // The largest unsigned value does not fit a signed 64-bit integer and shows whether the unsigned
  // path keeps its full range.
  for (std::uint64_t n : {std::uint64_t{0}, std::uint64_t{10}, umax}) out.number(n);
  out.boolean(true);
  out.boolean(false);
  out.null();
  out.end_array();

  ordered_json expected = ordered_json::array();
  for (std::int64_t n : {min, min + 1, std::int64_t{-1}, std::int64_t{0}, std::int64_t{7}, max}) expected.push_back(n);
  for (std::uint64_t n : {std::uint64_t{0}, std::uint64_t{10}, umax}) expected.push_back(n);
  expected.push_back(true);
  expected.push_back(false);
  expected.push_back(nullptr);
  EXPECT_EQ(out.take(), dumped(expected));
}

TEST(JsonWriter, PutsCommasBetweenMembersAndElementsAtEveryLevel) {
  // Captureless lambdas convert to the plain function pointer, so each case pairs its calls with
  // the value they should spell.
  const struct {
    const char* label;
    void (*write)(JsonWriter&);
    ordered_json expected;
  } cases[] = {
      {"empty object", [](JsonWriter& w) { w.begin_object(); w.end_object(); }, ordered_json::object()},
      {"empty array", [](JsonWriter& w) { w.begin_array(); w.end_array(); }, ordered_json::array()},
      {"bare null", [](JsonWriter& w) { w.null(); }, nullptr},
      {"bare number", [](JsonWriter& w) { w.number(std::int64_t{42}); }, 42},
      {"bare text", [](JsonWriter& w) { w.string("x"); }, "x"},
      {"keys in written order",
       [](JsonWriter& w) {
         // ordered_json keeps insertion order, so the expected text is {"z":1,"a":"","m":null}; a
         // sorting object would put "a" first.
         w.begin_object();
         w.key("z");
         w.number(std::int64_t{1});
         w.key("a");
         w.string("");
         w.key("m");
         w.null();
         w.end_object();
       },
       ordered_json{{"z", 1}, {"a", ""}, {"m", nullptr}}},
      {"nested",
       [](JsonWriter& w) {
         w.begin_array();
         w.begin_object();
         w.key("list");
         w.begin_array();
         w.end_array();
         w.key("inner");
         w.begin_object();
         w.key("k");
         w.boolean(false);
         w.end_object();
         // The comma before this key depends on the outer object having members already, not on
         // the inner object just closed.
         w.key("after");
         w.begin_array();
         w.string("a");
         w.begin_array();
         w.end_array();
         w.string("b");
         w.end_array();
         w.end_object();
         w.begin_object();
         w.end_object();
         w.null();
         w.end_array();
       },
       ordered_json::array({ordered_json{{"list", ordered_json::array()},
                                         {"inner", ordered_json{{"k", false}}},
                                         {"after", ordered_json::array({"a", ordered_json::array(), "b"})}},
                            ordered_json::object(), nullptr})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    JsonWriter out;
    c.write(out);
    EXPECT_EQ(out.text(), dumped(c.expected));
  }
}

TEST(JsonWriter, TakeHandsOverTheTextAndStartsAgainEmpty) {
  JsonWriter out;
  out.begin_array();
  out.number(std::int64_t{1});
  out.end_array();
  EXPECT_EQ(out.take(), "[1]");
  EXPECT_EQ(out.text(), "");
  // A comma state left over from the first text would show here as ",2".
  out.number(std::int64_t{2});
  EXPECT_EQ(out.take(), "2");
}

}  // namespace
}  // namespace tv
