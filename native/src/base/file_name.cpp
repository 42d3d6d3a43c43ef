// File names from and to text (see file_name.h).
#include "base/file_name.h"

#include <optional>

#include "base/utf8.h"

namespace tv {
namespace {

bool is_unsafe_in_file_name(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  // The range test comes before the narrowing cast: U+012A cut to one byte would be 0x2A, the '*',
  // and would be replaced by mistake.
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
    const Utf8Char c = read_utf8(text, pos);
    // One '_' replaces the whole character, so the two bytes of U+0080 shrink to one.
    if (c.well_formed && is_unsafe_in_file_name(c.value)) {
      out.push_back('_');
    } else {
      out.append(text.substr(pos, c.length));
    }
    pos += c.length;
  }
}

std::string written_file_name(const std::filesystem::path& path, std::string_view fallback) {
  const std::string text = path_text(path.filename());
  // A path ending in a slash, such as "/tmp/dir/", has an empty last component, and "." and ".."
  // name folders.
  if (text.empty() || text == "." || text == ".." || !is_well_formed_utf8(text)) return std::string(fallback);
  return text;
}

}  // namespace tv
