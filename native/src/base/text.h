// Text rules shared by every check of user input: trimming by the Unicode White_Space
// set and lengths counted in characters (Unicode scalar values).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tv {

// True for the characters with the Unicode White_Space property: U+0009..U+000D, U+0020,
// U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_white_space(char32_t c);

// `text` without White_Space characters at either end; characters inside stay. Characters
// are read by the strict rule of base/utf8.h: ill-formed bytes (an overlong form of a
// space among them) are no white space and are kept.
std::string trim_white_space(std::string_view text);

// An optional text column's value: none for the empty text, so that it is stored as NULL.
std::optional<std::string> null_if_empty(const std::string& text);

// The number of characters in UTF-8 `text` (each byte that does not continue a sequence
// counts once, so invalid bytes count as one character each).
std::size_t count_characters(std::string_view text);

// `c` with the ASCII capitals A-Z made small; every other byte unchanged. SQLite compares
// names, collations and keywords so.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` with every ASCII capital made small (see above).
std::string ascii_lower(std::string text);

}  // namespace tv
