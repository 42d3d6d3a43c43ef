// The text that crosses the bridge between the page and the command core: the call the
// page posts, {"command": NAME, "args": VALUE}, and the envelope the page gets back,
// {"ok":true,"value":REPLY} or {"ok":false,"error":ERROR}, written as the test host writes it.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "commands/dispatch.h"
#include "commands/reply_envelope.h"

namespace tv {

// One call read from the page: the command name, decoded, and the arguments exactly as
// the page wrote them (raw JSON text, "{}" when the call has none).
struct BridgeCall {
  std::string command;
  std::string args_json;
};

// The refusal of a posted text that is not a call.
inline constexpr std::string_view kMalformedCallText =
    "invalid command call: expected a JSON object with a text `command` and optional `args`";

// The refusal of a call that does not come from the application's own page.
inline constexpr std::string_view kForeignCallerText =
    "command calls are accepted only from the application's own page";

// Reads a posted text. It must be one JSON object with a string member "command" and
// optionally a member "args" of any JSON kind; other members are ignored and, as in
// JSON.parse, the last of repeated members counts. Anything else gives kMalformedCallText.
std::expected<BridgeCall, std::string> parse_bridge_call(std::string_view text);

// The envelope of a refusal by the bridge itself: the text as a bare JSON string error.
std::string refusal_envelope_text(std::string_view text);

}  // namespace tv
