// Reading UTF-8: one rule for every place that takes text apart into characters. Only
// the shortest form of a Unicode scalar value is well-formed: overlong forms, the
// surrogates U+D800..U+DFFF, values above U+10FFFF, stray continuation bytes and
// sequences cut short are not.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tv {

// One character read from UTF-8 text.
struct Utf8Char {
  char32_t value = 0;       // the scalar value; U+FFFD where the bytes are ill-formed
  std::size_t length = 0;   // the bytes read; never 0
  bool well_formed = false;
};

// Reads the character that starts at text[pos]; `pos` must lie inside `text`. An
// ill-formed sequence reads as U+FFFD over its maximal subpart: the byte at `pos` and
// the continuation bytes after it that could still have begun a well-formed sequence,
// at least one byte (the count Unicode recommends for replacements).
Utf8Char read_utf8(std::string_view text, std::size_t pos);

// True when the whole of `text` is well-formed UTF-8 (the empty text included).
bool is_well_formed_utf8(std::string_view text);

// `text` as well-formed UTF-8: each maximal ill-formed subpart replaced by one U+FFFD,
// everything else kept byte for byte.
std::string replace_ill_formed_utf8(std::string_view text);

}  // namespace tv
