// A writer of compact JSON text straight into one string, for replies whose keys must come
// out in the order the code writes them. Nothing is built but the text itself.
//
// The bytes are those of nlohmann's dump() with no indent, ensure_ascii off and
// error_handler_t::replace, so that a reply reads the same whichever way it was made:
// - a string is written as its own bytes between quotes, with `"` and `\` escaped,
//   \b \t \n \f \r for those controls and \u00xx (lower-case hex) for the other bytes
//   below 0x20; U+007F and every character from U+0080 up, U+2028 and U+2029 included,
//   are written as they are;
// - a string that is not valid UTF-8 (overlong forms, encoded surrogates, values above
//   U+10FFFF, stray or missing continuation bytes: text from a foreign database) is
//   handed to nlohmann's own serialiser, so each invalid sequence becomes U+FFFD by
//   nlohmann's rule exactly; no text is refused and none makes the writer throw (only a
//   failed allocation can);
// - integers in plain decimal, and true, false, null.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tv {

// An object key of the program's own: a literal of printable ASCII with no `"` or `\`,
// checked when the program is compiled, so it is written without escaping.
class JsonKey {
 public:
  template <std::size_t N>
  consteval JsonKey(const char (&name)[N]) : name_(name, N - 1) {
    for (char c : name_) {
      if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') throw "a JSON key must be plain printable ASCII";
    }
  }
  std::string_view name() const { return name_; }

 private:
  std::string_view name_;
};

// Writes one JSON value: a scalar, or an object or array opened and closed around the
// values inside it. The caller writes a key before each value inside an object and
// nowhere else; the writer puts the commas between members and elements.
class JsonWriter {
 public:
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(JsonKey name) {
    const std::string_view text = name.name();
    append_with(text.size() + 4, [&](char* p) {
      if (after_value_) *p++ = ',';
      *p++ = '"';
      std::memcpy(p, text.data(), text.size());
      p += text.size();
      *p++ = '"';
      *p++ = ':';
      return p;
    });
    after_value_ = false;
  }

  void null();
  void boolean(bool value);
  void number(std::int64_t value);
  void number(std::uint64_t value);
  void string(std::string_view text);

  // Room for `bytes` more bytes of text, so that a long text need not grow step by step.
  void reserve_more(std::size_t bytes) { out_.reserve(out_.size() + bytes); }

  // The text written so far; take() hands it over and leaves the writer empty.
  const std::string& text() const { return out_; }
  std::string take();

 private:
  // A comma before a value that follows another one at the same level.
  void separate() {
    if (after_value_) out_.push_back(',');
  }

  // Lets `write` put at most `most` bytes at the end of the text through a pointer; it
  // returns the end of what it wrote. The buffer grows by doubling, as a string's would.
  template <class Write>
  void append_with(std::size_t most, Write write) {
    const std::size_t used = out_.size();
    if (out_.capacity() - used < most) out_.reserve(std::max(used + most, 2 * out_.capacity()));
    out_.resize_and_overwrite(used + most, [&](char* data, std::size_t) {
      return static_cast<std::size_t>(write(data + used) - data);
    });
  }

  // An integer in decimal: at most a comma, a sign and 20 digits.
  template <class Integer>
  void write_integer(Integer value) {
    append_with(22, [&](char* p) {
      if (after_value_) *p++ = ',';
      return std::to_chars(p, p + 21, value).ptr;
    });
    after_value_ = true;
  }

  std::string out_;
  bool after_value_ = false;
};

}  // namespace tv
