// The access gates through which every gated command passes before it does anything.
// None touches the database or the developer log; each step is its own critical section.
// A body passes its gate with TV_GATE or TV_GATE_VALUE (store/try.h).
#pragma once

#include <expected>
#include <optional>

#include "commands/auth_state.h"
#include "commands/command_call.h"
#include "commands/command_error.h"

namespace tv {

// The application is unlocked: "AUTH_REQUIRED" otherwise ("AUTH_STATE_FAILED" when broken).
std::expected<void, CommandError> require_unlocked(AuthState& auth);

// Unlocked and an operator chosen: a copy of the operator, else "OPERATOR_REQUIRED".
std::expected<CurrentOperator, CommandError> require_operator(AuthState& auth);

// Unlocked: a copy of the operator, or none.
std::expected<std::optional<CurrentOperator>, CommandError> get_optional_operator(AuthState& auth);

CommandError auth_state_failed();

}  // namespace tv
