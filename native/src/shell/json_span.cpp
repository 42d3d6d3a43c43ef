// Shape-only scanning of JSON values (see json_span.h). Containers are tracked on an
// explicit stack so that a hostile nesting depth cannot exhaust the thread's stack.
#include "shell/json_span.h"

#include <vector>

namespace tv {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
std::optional<std::size_t> number_end(std::string_view s, std::size_t i) {
  auto digits = [&](std::size_t from) {
    std::size_t j = from;
    while (j < s.size() && is_digit(s[j])) ++j;
    return j;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i >= s.size() || !is_digit(s[i])) return std::nullopt;
  i = s[i] == '0' ? i + 1 : digits(i);
  if (i < s.size() && s[i] == '.') {
    std::size_t j = digits(i + 1);
    if (j == i + 1) return std::nullopt;
    i = j;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t j = digits(i);
    if (j == i) return std::nullopt;
    i = j;
  }
  return i;
}

// The end of a scalar (string, number, literal) starting at i.
std::optional<std::size_t> scalar_end(std::string_view s, std::size_t i) {
  if (i >= s.size()) return std::nullopt;
  char c = s[i];
  if (c == '"') return json_string_end(s, i);
  if (c == '-' || is_digit(c)) return number_end(s, i);
  for (std::string_view literal :
       {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
    if (s.substr(i, literal.size()) == literal) return i + literal.size();
  }
  return std::nullopt;
}

// At i (after whitespace) a member key and its colon; the offset after the colon.
std::optional<std::size_t> member_key_end(std::string_view s, std::size_t i) {
  i = skip_json_whitespace(s, i);
  auto key_end = json_string_end(s, i);
  if (!key_end) return std::nullopt;
  i = skip_json_whitespace(s, *key_end);
  if (i >= s.size() || s[i] != ':') return std::nullopt;
  return i + 1;
}

}  // namespace

std::size_t skip_json_whitespace(std::string_view s, std::size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  return i;
}

std::optional<std::size_t> json_string_end(std::string_view s, std::size_t i) {
  if (i >= s.size() || s[i] != '"') return std::nullopt;
  ++i;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"') return i + 1;
    if (c < 0x20) return std::nullopt;
    if (c != '\\') {
      ++i;
      continue;
    }
    if (i + 1 >= s.size()) return std::nullopt;
    char e = s[i + 1];
    if (e == 'u') {
      if (i + 6 > s.size()) return std::nullopt;
      for (std::size_t k = i + 2; k < i + 6; ++k) {
        if (!is_hex(s[k])) return std::nullopt;
      }
      i += 6;
    } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' ||
               e == 't') {
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> json_value_end(std::string_view s, std::size_t i) {
  std::vector<char> open;  // the closing bracket of every container we are inside
  for (;;) {
    // A value is expected at i.
    i = skip_json_whitespace(s, i);
    if (i >= s.size()) return std::nullopt;
    if (s[i] == '{' || s[i] == '[') {
      char close = s[i] == '{' ? '}' : ']';
      i = skip_json_whitespace(s, i + 1);
      if (i < s.size() && s[i] == close) {
        ++i;  // an empty container is a finished value
      } else {
        open.push_back(close);
        if (close == '}') {
          auto after_colon = member_key_end(s, i);
          if (!after_colon) return std::nullopt;
          i = *after_colon;
        }
        continue;
      }
    } else {
      auto end = scalar_end(s, i);
      if (!end) return std::nullopt;
      i = *end;
    }
    // A value has ended at i: close containers until one wants another element.
    for (;;) {
      if (open.empty()) return i;
      i = skip_json_whitespace(s, i);
      if (i >= s.size()) return std::nullopt;
      if (s[i] == open.back()) {
        open.pop_back();
        ++i;
        continue;
      }
      if (s[i] != ',') return std::nullopt;
      ++i;
      if (open.back() == '}') {
        auto after_colon = member_key_end(s, i);
        if (!after_colon) return std::nullopt;
        i = *after_colon;
      }
      break;
    }
  }
}

}  // namespace tv
