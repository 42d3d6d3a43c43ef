// File names from and to text (see file_name.h).
#include "base/file_name.h"

#include <optional>

namespace tv {
namespace {

// A well-formed UTF-8 sequence: its scalar value and its length in bytes.
struct Utf8Char {
  char32_t value;
  std::size_t length;
};

// Decodes the sequence that starts at text[pos]; none for an ill-formed one (a stray or
// missing continuation byte, an overlong form, a surrogate, a value above U+10FFFF).
std::optional<Utf8Char> decode_utf8(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return Utf8Char{lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t smallest = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - pos < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return Utf8Char{value, length};
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = decode_utf8(text, pos);
    if (!c) return false;
    pos += c->length;
  }
  return true;
}

bool is_unsafe_in_file_name(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  return c < 0x80 && std::string_view("\"*/:<>?\\|").find(static_cast<char>(c)) != std::string_view::npos;
}

// A path as UTF-8 text, as the reply carries it.
std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

void sanitize_file_name(std::string_view text, std::string& out) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = decode_utf8(text, pos);
    const std::size_t length = c ? c->length : 1;
    if (c && is_unsafe_in_file_name(c->value)) {
      out.push_back('_');
    } else {
      out.append(text.substr(pos, length));
    }
    pos += length;
  }
}

std::string written_file_name(const std::filesystem::path& path, std::string_view fallback) {
  const std::string text = path_text(path.filename());
  if (text.empty() || text == "." || text == ".." || !is_valid_utf8(text)) return std::string(fallback);
  return text;
}

}  // namespace tv
