// Tests of the new-password rules: their order, the counting in characters, the
// white-space set, the weak list in any letter case and the repeated-character rule.
#include "maintenance/password_rules.h"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <string>
#include <vector>

namespace tv {
namespace {

// The expected texts repeat the constants in password_rules.cpp, which its unnamed namespace hides
// from here, so rewording a message means changing both places.
constexpr const char* kMismatch = "確認用パスワードが一致しません。";
constexpr const char* kEmpty = "パスワードを入力してください。";
constexpr const char* kTooShort = "パスワードは8文字以上で入力してください。";
constexpr const char* kTooLong = "パスワードは128文字以内で入力してください。";
constexpr const char* kGuessable = "推測されやすいパスワードは使用できません。";
constexpr const char* kAccepted = "";

std::string repeat(std::string_view chunk, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += chunk;
  return out;
}

// A text of `count` characters made of `chunks` in turn (so no character repeats alone).
std::string cycle(const std::vector<std::string>& chunks, int count) {
  std::string out;
  // The result has `count` characters only while each chunk is a single scalar value, and `chunks`
  // must not be empty because its size is the divisor. With six chunks and a count of 129, the
  // last index is 128, and 128 % 6 = 2 picks the third chunk.
  for (int i = 0; i < count; ++i) out += chunks[static_cast<std::size_t>(i) % chunks.size()];
  return out;
}

// The message the rules give, or the empty text when the password is accepted.
std::string outcome(const std::string& password, const std::string& confirmation) {
  auto result = validate_new_password(password, confirmation);
  if (result) return kAccepted;
  // A non-fatal check, because the fatal ASSERT macros cannot be used in a function that returns a
  // value; the message is still returned for the caller to compare.
  EXPECT_EQ(result.error().kind, SecurityErrorKind::Invalid);
  return result.error().message;
}

// The passwords are owned strings, since many rows build them from temporaries; the two pointers
// refer to literals and constants that outlive the table.
struct RuleCase {
  const char* name;
  std::string password;
  std::string confirmation;
  const char* expected;
};

// The password typed twice.
RuleCase twice(const char* name, std::string password, const char* expected) {
  // Equal copies get past the confirmation rule, so a later rule decides the outcome.
  return {name, password, password, expected};
}

TEST(PasswordRules, ApplyInOrderAndStopAtTheFirstFailure) {
  const std::vector<std::string> latin{"a", "B", "3", "x", "Y", "#"};
  // Each kana takes three bytes in UTF-8, so 128 of them are 384 bytes and would break the upper
  // limit if bytes were counted.
  const std::vector<std::string> japanese{"あ", "い", "う", "え", "お"};
  // Several rows fix which form of the text a rule sees. "aaaaaaaA" is accepted because the
  // repetition rule compares the characters as typed, while only the weak list uses the lower-case
  // form. The five-character katakana entry stops at the length rule, before the list is
  // consulted.
  const std::vector<RuleCase> cases{
      {"mismatch before length", "abc", "abd", kMismatch},
      {"mismatch before emptiness", "", " ", kMismatch},
      {"mismatch by a trailing blank", "Sunflower-42", "Sunflower-42 ", kMismatch},
      {"mismatch before the weak list", "password", "PASSWORD", kMismatch},
      twice("both empty", "", kEmpty),
      twice("eight ASCII blanks", "        ", kEmpty),
      twice("ten full-width spaces", repeat("\u3000", 10), kEmpty),
      twice("mixed White_Space characters", "\t\n\u00a0\u1680\u2007\u2028\u202f\u205f\u0085", kEmpty),
      twice("seven characters", "Kq7#mZ2", kTooShort),
      twice("eight characters", "Kq7#mZ2x", kAccepted),
      twice("seven emoji are seven characters, not 28 bytes", "😀😁😂🤣😃😄😅", kTooShort),
      twice("a combining sequence counts each code point", repeat("e\u0301", 4), kAccepted),
      twice("128 characters", cycle(latin, 128), kAccepted),
      twice("129 characters", cycle(latin, 129), kTooLong),
      twice("128 Japanese characters (384 bytes)", cycle(japanese, 128), kAccepted),
      twice("129 Japanese characters", cycle(japanese, 129), kTooLong),
      twice("blanks at both ends are kept and counted", "  Sunflower-42  ", kAccepted),
      twice("blanks inside a short text", " ab c ", kTooShort),
      twice("weak entry as is", "password", kGuessable),
      twice("weak entry in capitals", "PASSWORD", kGuessable),
      twice("weak entry in mixed case", "PassWord", kGuessable),
      twice("weak letters in mixed case", "AbCdEfGh", kGuessable),
      twice("weak digits", "12345678", kGuessable),
      twice("weak zeros", "00000000", kGuessable),
      twice("product name in mixed case", "TorvaNelisQuamo", kGuessable),
      twice("hyphenated product name in capitals", "TORVA-NELIS-QUAMO", kGuessable),
      twice("katakana product name is too short to reach the list", "トルバネル", kTooShort),
      twice("weak entry with a character after it", "password1", kAccepted),
      twice("weak entry with a character before it", "Xpassword", kAccepted),
      twice("weak digits with one more", "123456789", kAccepted),
      twice("weak letters with one before", "0abcdefgh", kAccepted),
      twice("full-width capitals stay full-width when lowered", "ＰＡＳＳＷＯＲＤ", kAccepted),
      twice("dotted capital I lowers to i plus a combining dot", "TORVANELİSQUAMO", kAccepted),
      twice("one letter repeated", "aaaaaaaa", kGuessable),
      twice("one kana repeated", repeat("あ", 8), kGuessable),
      twice("one emoji repeated", repeat("😀", 8), kGuessable),
      twice("one letter repeated 128 times", repeat("z", 128), kGuessable),
      twice("one letter repeated, last copy in the other case", "aaaaaaaA", kAccepted),
      twice("one letter repeated, first copy in the other case", "Aaaaaaaa", kAccepted),
  };
  for (const RuleCase& c : cases) {
    EXPECT_EQ(outcome(c.password, c.confirmation), c.expected) << c.name;
  }
}

TEST(PasswordRules, LowerCasingIgnoresTheProcessLocale) {
  // Under Turkish rules "I" lowers to a dotless i, which would let the capitals through.
  UErrorCode status = U_ZERO_ERROR;
  // Copied into a string because ICU owns the returned text, and the name is needed again after
  // the default has changed.
  const std::string previous = uloc_getDefault();
  // This changes ICU's default for the whole process, so it has to be put back before other tests
  // run.
  uloc_setDefault("tr_TR", &status);
  ASSERT_TRUE(U_SUCCESS(status));
  // The result is kept and judged only after the locale is restored. Lowering by the Turkish
  // default would give a dotless i in the ninth place, match no weak entry and be accepted.
  const std::string result = outcome("TORVANELISQUAMO", "TORVANELISQUAMO");
  status = U_ZERO_ERROR;
  uloc_setDefault(previous.c_str(), &status);
  EXPECT_EQ(result, kGuessable);
}

}  // namespace
}  // namespace tv
