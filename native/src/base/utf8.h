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
// at least one byte (the count Unicode recommends for replacements). Inline, since the
// reply writer calls it for every character beyond ASCII of a long reply.
inline Utf8Char read_utf8(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return {lead, 1, true};
  // The length of the sequence and the range of its first continuation byte, which
  // alone rules out the overlong forms, the surrogates and what lies above U+10FFFF.
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {0xFFFD, 1, false};
  }
  std::size_t end = pos + 1;
  while (end - pos < length) {
    if (end >= text.size()) return {0xFFFD, end - pos, false};
    const auto next = static_cast<unsigned char>(text[end]);
    if (next < low || next > high) return {0xFFFD, end - pos, false};
    value = (value << 6) | (next & 0x3F);
    low = 0x80, high = 0xBF;
    ++end;
  }
  return {value, length, true};
}

// True when the whole of `text` is well-formed UTF-8 (the empty text included).
bool is_well_formed_utf8(std::string_view text);

// `text` as well-formed UTF-8: each maximal ill-formed subpart replaced by one U+FFFD,
// everything else kept byte for byte.
std::string replace_ill_formed_utf8(std::string_view text);

}  // namespace tv
