// Compact JSON text written in one pass (see json_writer.h).
#include "base/json_writer.h"

#include <charconv>
#include <cstring>

#include <nlohmann/json.hpp>

#include "base/utf8.h"

namespace tv {
namespace {

// True when none of the eight bytes at `in` needs a look of its own: each is ASCII from
// 0x20 up and neither '"' nor '\\'.
bool eight_plain_bytes(const char* in) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  std::uint64_t x;
  std::memcpy(&x, in, 8);
  const auto zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v; };
  // A byte's high bit is set in x from 0x80 up, in x - 0x20 below 0x20 (a borrow starts
  // only at such a byte), and in zero_byte of x ^ '"' or x ^ '\\' at those bytes.
  const std::uint64_t stop = x | (x - kOnes * 0x20) | zero_byte(x ^ (kOnes * '"')) | zero_byte(x ^ (kOnes * '\\'));
  return (stop & kHighs) == 0;
}

// Writes the escape of an ASCII byte that JSON does not allow bare in a string (at most
// six bytes) and returns its end.
char* write_escape(char* p, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  char short_form = 0;
  switch (c) {
    case '"': short_form = '"'; break;
    case '\\': short_form = '\\'; break;
    case '\b': short_form = 'b'; break;
    case '\t': short_form = 't'; break;
    case '\n': short_form = 'n'; break;
    case '\f': short_form = 'f'; break;
    case '\r': short_form = 'r'; break;
    default: break;
  }
  *p++ = '\\';
  if (short_form != 0) {
    *p++ = short_form;
    return p;
  }
  *p++ = 'u';
  *p++ = '0';
  *p++ = '0';
  *p++ = kHex[c >> 4];
  *p++ = kHex[c & 0xF];
  return p;
}

// A string's bytes are looked at in pieces of this many, so that the room made for the
// longest possible text of a piece (six bytes for each) stays small.
constexpr std::size_t kPieceBytes = 4096;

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
  write_integer(value);
}

void JsonWriter::number(std::uint64_t value) {
  write_integer(value);
}

// One pass copies the bytes that need no escape, eight at a time where it can, and checks
// each multi-byte sequence on the way. A string found invalid is written again from its
// start by nlohmann, whose replacement of invalid sequences the replies have always had.
void JsonWriter::string(std::string_view text) {
  const std::size_t start = out_.size();
  const char* const in = text.data();
  const std::size_t size = text.size();
  std::size_t pos = 0;
  bool valid = true;
  do {
    const std::size_t piece_end = std::min(size, pos + kPieceBytes);
    // A sequence or an eight-byte step may reach past the piece's end by up to seven
    // bytes; the comma and the two quotes come on top.
    append_with((piece_end - pos + 8) * 6 + 3, [&](char* p) {
      if (pos == 0) {
        if (after_value_) *p++ = ',';
        *p++ = '"';
      }
      while (pos < piece_end) {
        if (size - pos >= 8 && eight_plain_bytes(in + pos)) {
          std::memcpy(p, in + pos, 8);
          p += 8;
          pos += 8;
          continue;
        }
        const auto c = static_cast<unsigned char>(in[pos]);
        if (c >= 0x80) {
          const Utf8Char ch = read_utf8(text, pos);
          if (!ch.well_formed) {
            valid = false;
            break;
          }
          std::memcpy(p, in + pos, ch.length);
          p += ch.length;
          pos += ch.length;
        } else if (c < 0x20 || c == '"' || c == '\\') {
          p = write_escape(p, c);
          ++pos;
        } else {
          *p++ = static_cast<char>(c);
          ++pos;
        }
      }
      if (valid && pos >= size) *p++ = '"';
      return p;
    });
  } while (valid && pos < size);
  if (!valid) {
    out_.resize(start);
    separate();
    out_ += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  after_value_ = true;
}

std::string JsonWriter::take() {
  std::string text = std::move(out_);
  out_.clear();
  after_value_ = false;
  return text;
}

}  // namespace tv
