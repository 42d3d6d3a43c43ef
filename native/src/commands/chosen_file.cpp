// The file a dialog chose (see chosen_file.h).
#include "commands/chosen_file.h"

#include <algorithm>
#include <string>

#include "base/text.h"

namespace tv {
namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX becomes its byte; a '%' not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// A path from UTF-8 text: the dialog hands out UTF-8.
std::filesystem::path utf8_path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The local path of a `file` URL whose host is empty or "localhost" (compared without
// regard to case), its path percent-decoded and its query and fragment left out; none
// for any other URL, a URL without an absolute path, or one that decodes to a NUL byte.
std::optional<std::filesystem::path> file_url_to_path(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || !equals_ignoring_ascii_case(url.substr(0, colon), "file")) {
    return std::nullopt;
  }
  std::string_view rest = url.substr(colon + 1);
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !equals_ignoring_ascii_case(host, "localhost")) return std::nullopt;
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  if (!rest.starts_with('/')) return std::nullopt;
  std::string decoded = percent_decode(rest);
  if (decoded.find('\0') != std::string::npos) return std::nullopt;
  return utf8_path(decoded);
}

}  // namespace

std::optional<std::filesystem::path> dialog_answer_path(const DialogAnswer& answer) {
  switch (answer.kind) {
    case DialogAnswer::Kind::Dismissed: return std::nullopt;
    case DialogAnswer::Kind::Path:
      // An empty text names no file, and one with a NUL byte would be cut short at it
      // by the system and name another file.
      if (answer.text.empty() || answer.text.find('\0') != std::string::npos) return std::nullopt;
      return utf8_path(answer.text);
    case DialogAnswer::Kind::Uri: return file_url_to_path(answer.text);
  }
  return std::nullopt;
}

}  // namespace tv
