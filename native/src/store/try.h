// Early return on failure for functions that answer std::expected: each step of a store
// or maintenance function reads as one line, and its failure leaves the function as it
// came. A DatabaseError returned from a function of an error family becomes that
// family's Database case (the one conversion, in store/errors.h); an error of the
// function's own family passes unchanged.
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
