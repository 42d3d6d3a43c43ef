// The access gates through which every gated command passes before it does anything.
// None touches the database or the developer log; each step is its own critical section.
// The dispatcher applies the gate a body names in its parameters (command_binding.h); a
// body that must ask again later (after a file dialog) uses TV_GATE (store/try.h).
#pragma once

#include <expected>
#include <optional>

#include "commands/auth_state.h"
#include "commands/command_call.h"
#include "commands/command_error.h"

namespace tv {

// What a body receives from the gate it names: NoGate (the command answers while locked),
// Unlocked (require_unlocked passed), the operator (require_operator) or the operator or
// none (get_optional_operator).
struct NoGate {};
struct Unlocked {};

// The application is unlocked: "AUTH_REQUIRED" otherwise ("AUTH_STATE_FAILED" when broken).
std::expected<void, CommandError> require_unlocked(AuthState& auth);

// Unlocked and an operator chosen: a copy of the operator, else "OPERATOR_REQUIRED".
std::expected<CurrentOperator, CommandError> require_operator(AuthState& auth);

// Unlocked: a copy of the operator, or none.
std::expected<std::optional<CurrentOperator>, CommandError> get_optional_operator(AuthState& auth);

CommandError auth_state_failed();

}  // namespace tv
