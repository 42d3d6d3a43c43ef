// Reading posted calls and writing envelopes (see bridge_message.h). The arguments are
// cut out of the posted text rather than re-serialised, so the core sees the page's own
// bytes: numbers, escapes and repeated keys reach its strict reader as they were sent.
#include "shell/bridge_message.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "shell/json_span.h"

namespace tv {

namespace {

// The decoded text of the JSON string token `token`; nothing for one that nlohmann
// refuses (a lone surrogate escape, invalid UTF-8).
std::optional<std::string> decode_string(std::string_view token) {
  try {
    nlohmann::json value = nlohmann::json::parse(token);
    if (value.is_string()) return value.get<std::string>();
  } catch (const nlohmann::json::exception&) {
  }
  return std::nullopt;
}

std::unexpected<std::string> malformed() { return std::unexpected(std::string(kMalformedCallText)); }

}  // namespace

std::expected<BridgeCall, std::string> parse_bridge_call(std::string_view text) {
  std::size_t i = skip_json_whitespace(text, 0);
  if (i >= text.size() || text[i] != '{') return malformed();
  i = skip_json_whitespace(text, i + 1);

  // The last value of each member, as JSON.parse keeps it; "command" is judged only once
  // the whole object is read, since a later member replaces an earlier one of any kind.
  std::optional<std::string_view> command_json;
  std::string_view args_json = "{}";
  bool first = true;
  while (i < text.size() && text[i] != '}') {
    if (!first) {
      if (text[i] != ',') return malformed();
      i = skip_json_whitespace(text, i + 1);
    }
    first = false;

    auto key_end = json_string_end(text, i);
    if (!key_end) return malformed();
    auto key = decode_string(text.substr(i, *key_end - i));
    if (!key) return malformed();
    i = skip_json_whitespace(text, *key_end);
    if (i >= text.size() || text[i] != ':') return malformed();
    std::size_t value_begin = skip_json_whitespace(text, i + 1);
    auto value_end = json_value_end(text, value_begin);
    if (!value_end) return malformed();
    std::string_view value = text.substr(value_begin, *value_end - value_begin);

    if (*key == "command") {
      command_json = value;
    } else if (*key == "args") {
      args_json = value;
    }
    i = skip_json_whitespace(text, *value_end);
  }
  if (i >= text.size()) return malformed();  // no closing brace
  if (skip_json_whitespace(text, i + 1) != text.size()) return malformed();
  if (!command_json || !command_json->starts_with('"')) return malformed();
  std::optional<std::string> command = decode_string(*command_json);
  if (!command) return malformed();
  return BridgeCall{std::move(*command), std::string(args_json)};
}

std::string refusal_envelope_text(std::string_view text) {
  CommandOutcome outcome;
  outcome.ok = false;
  outcome.json =
      nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return envelope_text(outcome);
}

}  // namespace tv
