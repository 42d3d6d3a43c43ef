// The early returns, all in one place: each step of a function reads as one line, and
// its failure leaves the function as it came.
//
// For the functions of the store and maintenance floors, which answer std::expected:
// TV_RETURN_IF_ERROR and TV_ASSIGN_OR_RETURN. A DatabaseError returned from a function of
// an error family becomes that family's Database case (the one conversion, in
// store/errors.h); an error of the function's own family passes unchanged.
//
// For the command bodies, which answer a CommandOutcome (commands/command_call.h): TV_GATE
// over a gate asked again after a file dialog (commands/gates.h; the first gate is the
// dispatcher's). It names the command floor's ::tv::fail and is used only there.
#pragma once

#include <expected>
#include <utility>

#define TV_TRY_JOIN_(a, b) a##b
#define TV_TRY_NAME_(line) TV_TRY_JOIN_(tv_try_result_, line)

// Evaluates the expression (a std::expected of any value); on failure, returns its error.
#define TV_RETURN_IF_ERROR(...)                                                     \
  do {                                                                              \
    auto&& tv_try_checked_ = (__VA_ARGS__);                                         \
    if (!tv_try_checked_) return std::unexpected(std::move(tv_try_checked_).error()); \
  } while (0)

// Evaluates the expression (a std::expected of a value); on failure, returns its error,
// otherwise moves the value into `lhs` (a declaration such as `auto db`, or a name).
#define TV_ASSIGN_OR_RETURN(lhs, ...) TV_ASSIGN_OR_RETURN_(TV_TRY_NAME_(__LINE__), lhs, __VA_ARGS__)
#define TV_ASSIGN_OR_RETURN_(tmp, lhs, ...)                      \
  auto tmp = (__VA_ARGS__);                                      \
  if (!tmp) return std::unexpected(std::move(tmp).error());      \
  lhs = std::move(*tmp)

// Ends the command with the gate's refusal (answered through ::tv::fail) when the gate
// says no.
#define TV_GATE(expr)                                                   \
  do {                                                                  \
    auto gate_result = (expr);                                          \
    if (!gate_result) return ::tv::fail(gate_result.error());           \
  } while (0)
