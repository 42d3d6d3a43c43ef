// The UTF-8 reader (see utf8.h).
#include "base/utf8.h"

namespace tv {

Utf8Char read_utf8(std::string_view text, std::size_t pos) {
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

bool is_well_formed_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = read_utf8(text, pos);
    if (!c.well_formed) return false;
    pos += c.length;
  }
  return true;
}

std::string replace_ill_formed_utf8(std::string_view text) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = read_utf8(text, pos);
    if (c.well_formed) {
      out.append(text.substr(pos, c.length));
    } else {
      out.append(kReplacement);
    }
    pos += c.length;
  }
  return out;
}

}  // namespace tv
