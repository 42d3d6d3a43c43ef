// The new-password rules (see password_rules.h). The weak-list comparison lower-cases
// with ICU's root locale, so the result never depends on the process locale, and uses
// the full default mapping (Greek final sigma included).
#include "maintenance/password_rules.h"

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <array>
#include <optional>
#include <string>

#include "base/text.h"

namespace tv {
namespace {

constexpr std::string_view kMismatch = "確認用パスワードが一致しません。";
constexpr std::string_view kEmpty = "パスワードを入力してください。";
constexpr std::string_view kTooShort = "パスワードは8文字以上で入力してください。";
constexpr std::string_view kTooLong = "パスワードは128文字以内で入力してください。";
constexpr std::string_view kGuessable = "推測されやすいパスワードは使用できません。";
constexpr std::string_view kNotStorable = "パスワードを保存できませんでした。";

constexpr std::size_t kMinimumLength = 8;
constexpr std::size_t kMaximumLength = 128;

// Whole texts refused in any letter case (compared with the lower-case form).
constexpr std::array<std::string_view, 7> kWeakPasswords{
    "password",        "12345678",          "00000000", "abcdefgh",
    "torvanelisquamo", "torva-nelis-quamo", "トルバネル",
};

// The password as UTF-16 (ICU's working form). Bytes that are not UTF-8 become U+FFFD
// one by one, so every input has a form; the page sends only valid UTF-8.
std::optional<std::u16string> to_utf16(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                       nullptr, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::u16string out(static_cast<std::size_t>(length), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), length, &length, text.data(), static_cast<int32_t>(text.size()),
                       0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

// The scalar values of a UTF-16 text.
std::u32string code_points(const std::u16string& text) {
  std::u32string out;
  const int32_t length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U16_NEXT(text.data(), i, length, c);
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

// The full default lower-case form in the root locale, as UTF-8.
std::optional<std::string> lower_case_utf8(const std::u16string& text) {
  const int32_t length = static_cast<int32_t>(text.size());
  UErrorCode status = U_ZERO_ERROR;
  const int32_t lowered_length = u_strToLower(nullptr, 0, text.data(), length, "", &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::u16string lowered(static_cast<std::size_t>(lowered_length), u'\0');
  status = U_ZERO_ERROR;
  u_strToLower(lowered.data(), lowered_length, text.data(), length, "", &status);
  if (U_FAILURE(status)) return std::nullopt;

  int32_t utf8_length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &utf8_length, lowered.data(), lowered_length, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::string out(static_cast<std::size_t>(utf8_length), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), utf8_length, &utf8_length, lowered.data(), lowered_length, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

std::unexpected<SecurityError> refuse(std::string_view message) {
  return std::unexpected(SecurityError::invalid(std::string(message)));
}

}  // namespace

std::expected<void, SecurityError> validate_new_password(std::string_view password,
                                                         std::string_view confirmation) {
  if (password != confirmation) return refuse(kMismatch);

  const auto utf16 = to_utf16(password);
  // A text ICU cannot take in cannot be checked against the weak list either; refusing
  // it is the only answer that stores nothing unchecked.
  if (!utf16) return refuse(kNotStorable);
  const std::u32string characters = code_points(*utf16);

  bool only_white_space = true;
  for (char32_t c : characters) {
    if (!is_white_space(c)) {
      only_white_space = false;
      break;
    }
  }
  if (only_white_space) return refuse(kEmpty);
  if (characters.size() < kMinimumLength) return refuse(kTooShort);
  if (characters.size() > kMaximumLength) return refuse(kTooLong);

  const auto lowered = lower_case_utf8(*utf16);
  if (!lowered) return refuse(kNotStorable);
  for (std::string_view weak : kWeakPasswords) {
    if (*lowered == weak) return refuse(kGuessable);
  }

  bool one_character = true;
  for (char32_t c : characters) {
    if (c != characters.front()) {
      one_character = false;
      break;
    }
  }
  if (one_character) return refuse(kGuessable);
  return {};
}

}  // namespace tv
