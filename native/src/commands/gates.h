// The access gates through which every gated command passes before it does anything.
// None touches the database or the developer log; each step is its own critical section.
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

// The early returns of a command function over its gate: the command ends there with the
// gate's refusal (answered through ::tv::fail of command_call.h).

// Ends the command with the gate's refusal when the gate says no.
#define TV_GATE(expr)                                                   \
  do {                                                                  \
    auto gate_result = (expr);                                          \
    if (!gate_result) return ::tv::fail(gate_result.error());           \
  } while (0)

// The same, binding the gate's value (the operator) to `var`.
#define TV_GATE_VALUE(var, expr)                                        \
  auto var##_gate = (expr);                                             \
  if (!var##_gate) return ::tv::fail(var##_gate.error());               \
  [[maybe_unused]] auto& var = *var##_gate
