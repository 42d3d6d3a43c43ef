// Finds where one JSON value ends in a text without building it, so that the bridge can
// hand a command's arguments to the core as the exact bytes the page sent. The core
// parses those bytes itself, strictly; here only the shape is checked.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tv {

// The offset just past the one JSON value (RFC 8259 grammar) that starts at `begin`,
// after optional whitespace; nothing when no complete value starts there. String
// contents are checked for escapes and control characters only: UTF-8 and surrogate
// pairs are left to the real parser. Nesting depth is bounded only by memory, never by
// the stack.
std::optional<std::size_t> json_value_end(std::string_view text, std::size_t begin);

// The offset just past the JSON string token that starts exactly at `begin` (at its
// opening quote); nothing when none does.
std::optional<std::size_t> json_string_end(std::string_view text, std::size_t begin);

// The offset of the first character at or after `pos` that is not JSON whitespace.
std::size_t skip_json_whitespace(std::string_view text, std::size_t pos);

}  // namespace tv
