// The reply envelope of both hosts (see reply_envelope.h).
#include "commands/reply_envelope.h"

namespace tv {

std::string envelope_text(const CommandOutcome& outcome) {
  std::string out = outcome.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
  out += outcome.json;
  out += '}';
  return out;
}

}  // namespace tv
