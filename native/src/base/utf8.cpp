// The UTF-8 reader (see utf8.h).
#include "base/utf8.h"

namespace tv {

// Stops at the first ill-formed sequence; the empty text counts as well formed.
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
  // A first estimate only: a replacement takes three bytes, so a lone bad byte makes the result
  // longer than the input and the string may grow.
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
