// The access gates (see gates.h).
#include "commands/gates.h"

#include "commands/error_messages.h"

namespace tv {

CommandError auth_state_failed() {
  return {"AUTH_STATE_FAILED", std::string(messages::kAuthStateFailed)};
}

std::expected<void, CommandError> require_unlocked(AuthState& auth) {
  bool unlocked = false;
  // A false return means the state could not be read, and is answered before `unlocked` is looked
  // at; the flag starts as false, so nothing passes by default.
  if (!auth.with([&](AuthFields& f) { unlocked = f.unlocked; })) return std::unexpected(auth_state_failed());
  if (!unlocked) return std::unexpected(CommandError{"AUTH_REQUIRED", std::string(messages::kAuthRequired)});
  return {};
}

std::expected<std::optional<CurrentOperator>, CommandError> get_optional_operator(AuthState& auth) {
  // A locked or broken state returns here with its own error, before the operator is read.
  if (auto gate = require_unlocked(auth); !gate) return std::unexpected(gate.error());
  std::optional<CurrentOperator> current;
  if (!auth.with([&](AuthFields& f) { current = f.current_operator; })) {
    return std::unexpected(auth_state_failed());
  }
  return current;
}

std::expected<CurrentOperator, CommandError> require_operator(AuthState& auth) {
  auto current = get_optional_operator(auth);
  if (!current) return std::unexpected(current.error());
  // Two layers: the outer one was checked above, the inner one is empty when nobody is chosen.
  if (!*current) {
    return std::unexpected(CommandError{"OPERATOR_REQUIRED", std::string(messages::kOperatorRequired)});
  }
  return **current;
}

}  // namespace tv
