// Compact JSON text written in one pass (see json_writer.h).
#include "base/json_writer.h"

#include <charconv>

#include <nlohmann/json.hpp>

namespace tv {
namespace {

// The length of the well-formed UTF-8 sequence that starts at text[pos] (a byte from 0x80
// up), or 0 when there is none: the byte ranges of the Unicode standard's table of
// well-formed sequences, so overlong forms, encoded surrogates and values above U+10FFFF
// are refused, as nlohmann's own check refuses them.
std::size_t sequence_length(std::string_view text, std::size_t pos) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const auto within = [](unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; };
  const std::size_t left = text.size() - pos;
  const unsigned char lead = at(0);
  if (within(lead, 0xC2, 0xDF)) return left >= 2 && within(at(1), 0x80, 0xBF) ? 2 : 0;
  if (within(lead, 0xE0, 0xEF)) {
    if (left < 3) return 0;
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    return within(at(1), low, high) && within(at(2), 0x80, 0xBF) ? 3 : 0;
  }
  if (within(lead, 0xF0, 0xF4)) {
    if (left < 4) return 0;
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    return within(at(1), low, high) && within(at(2), 0x80, 0xBF) && within(at(3), 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

// The escape of an ASCII byte that JSON does not allow bare in a string.
void append_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(escape, sizeof escape);
    }
  }
}

template <class Integer>
void append_integer(std::string& out, Integer value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

}  // namespace

void JsonWriter::begin_object() {
  separate();
  out_.push_back('{');
  after_value_ = false;
}

void JsonWriter::end_object() {
  out_.push_back('}');
  after_value_ = true;
}

void JsonWriter::begin_array() {
  separate();
  out_.push_back('[');
  after_value_ = false;
}

void JsonWriter::end_array() {
  out_.push_back(']');
  after_value_ = true;
}

void JsonWriter::key(JsonKey name) {
  separate();
  out_.push_back('"');
  out_.append(name.name());
  out_.append("\":", 2);
  after_value_ = false;
}

void JsonWriter::null() {
  separate();
  out_.append("null", 4);
  after_value_ = true;
}

void JsonWriter::boolean(bool value) {
  separate();
  if (value) {
    out_.append("true", 4);
  } else {
    out_.append("false", 5);
  }
  after_value_ = true;
}

void JsonWriter::number(std::int64_t value) {
  separate();
  append_integer(out_, value);
  after_value_ = true;
}

void JsonWriter::number(std::uint64_t value) {
  separate();
  append_integer(out_, value);
  after_value_ = true;
}

// One pass copies the runs of bytes that need no escape and checks each multi-byte
// sequence on the way. A string found invalid is written again from its start by nlohmann,
// whose replacement of invalid sequences the replies have always had.
void JsonWriter::string(std::string_view text) {
  separate();
  after_value_ = true;
  const std::size_t start = out_.size();
  out_.push_back('"');
  std::size_t run = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c >= 0x80) {
      const std::size_t length = sequence_length(text, pos);
      if (length == 0) {
        out_.resize(start);
        out_ += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
      }
      pos += length;
    } else if (c < 0x20 || c == '"' || c == '\\') {
      out_.append(text.data() + run, pos - run);
      append_escape(out_, c);
      run = ++pos;
    } else {
      ++pos;
    }
  }
  out_.append(text.data() + run, text.size() - run);
  out_.push_back('"');
}

std::string JsonWriter::take() {
  std::string text = std::move(out_);
  out_.clear();
  after_value_ = false;
  return text;
}

}  // namespace tv
