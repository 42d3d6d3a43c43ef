// How a command's body becomes the function of its row: body<f> reads the row's
// arguments in order (the first that cannot be read ends the call with its refusal, before
// any gate), then applies the gate that the body's parameter after the CommandCall names,
// and only then calls the body with what the gate yielded and the arguments read. So no
// body runs without its gate, and a body cannot be given an argument of another kind than
// its parameter's.
//
// A body is written as
//   CommandOutcome name(CommandCall& call, GATE, ARGUMENTS...)
// where GATE is NoGate, Unlocked, const CurrentOperator& or
// const std::optional<CurrentOperator>& (gates.h), and each argument one of std::string,
// std::int64_t, std::optional<std::int64_t> or the seven argument records, by value or by
// reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/argument_records.h"
#include "commands/command_call.h"
#include "commands/command_table.h"
#include "commands/gates.h"

namespace tv {

namespace binding {

template <class T>
inline constexpr bool kNoSuchType = false;

template <class T>
consteval ArgumentKind argument_kind() {
  if constexpr (std::is_same_v<T, std::string>) return ArgumentKind::Text;
  else if constexpr (std::is_same_v<T, std::int64_t>) return ArgumentKind::Integer;
  else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>) return ArgumentKind::OptionalInteger;
  else if constexpr (std::is_same_v<T, UserInput>) return ArgumentKind::UserInput;
  else if constexpr (std::is_same_v<T, StaffMemberInput>) return ArgumentKind::StaffMemberInput;
  else if constexpr (std::is_same_v<T, SupportRecordInput>) return ArgumentKind::SupportRecordInput;
  else if constexpr (std::is_same_v<T, SupportRecordFilters>) return ArgumentKind::SupportRecordFilters;
  else if constexpr (std::is_same_v<T, AuditLogFilters>) return ArgumentKind::AuditLogFilters;
  else if constexpr (std::is_same_v<T, PasswordSetupInput>) return ArgumentKind::PasswordSetupInput;
  else if constexpr (std::is_same_v<T, PasswordChangeInput>) return ArgumentKind::PasswordChangeInput;
  else static_assert(kNoSuchType<T>, "a command argument is a text, an integer, an optional integer or a record");
}

template <class G>
consteval CommandGate gate_kind() {
  if constexpr (std::is_same_v<G, NoGate>) return CommandGate::None;
  else if constexpr (std::is_same_v<G, Unlocked>) return CommandGate::Unlocked;
  else if constexpr (std::is_same_v<G, CurrentOperator>) return CommandGate::Operator;
  else if constexpr (std::is_same_v<G, std::optional<CurrentOperator>>) return CommandGate::OptionalOperator;
  else static_assert(kNoSuchType<G>, "a body's first parameter after the CommandCall is its gate (gates.h)");
}

// The argument of type T under `key`, by the CommandCall reader of its kind.
template <class T>
std::expected<T, CommandOutcome> read_argument(const CommandCall& call, std::string_view key) {
  if constexpr (std::is_same_v<T, std::string>) return call.text(key);
  else if constexpr (std::is_same_v<T, std::int64_t>) return call.integer(key);
  else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>) return call.optional_integer(key);
  else return call.record<T>(key);
}

// Reads one argument into `slot`; false, with the refusal in `refused`, when it cannot.
template <class T>
bool read_into(const CommandCall& call, std::string_view key, std::optional<T>& slot,
               std::optional<CommandOutcome>& refused) {
  auto value = read_argument<T>(call, key);
  if (!value) {
    refused = std::move(value).error();
    return false;
  }
  slot.emplace(std::move(*value));
  return true;
}

// What the gate of type G yields, or its refusal.
template <class G>
std::expected<G, CommandError> pass_gate(AuthState& auth) {
  if constexpr (std::is_same_v<G, NoGate>) {
    return NoGate{};
  } else if constexpr (std::is_same_v<G, Unlocked>) {
    if (auto passed = require_unlocked(auth); !passed) return std::unexpected(std::move(passed).error());
    return Unlocked{};
  } else if constexpr (std::is_same_v<G, CurrentOperator>) {
    return require_operator(auth);
  } else {
    return get_optional_operator(auth);
  }
}

template <class Body>
struct BodyShape;

template <class GateParameter, class... Parameters>
struct BodyShape<CommandOutcome (*)(CommandCall&, GateParameter, Parameters...)> {
  using Gate = std::remove_cvref_t<GateParameter>;
  using Arguments = std::tuple<std::remove_cvref_t<Parameters>...>;
  static constexpr std::size_t kCount = sizeof...(Parameters);
};

template <auto body, std::size_t... I>
CommandOutcome run(CommandCall& call, const CommandArguments& arguments, std::index_sequence<I...>) {
  using Shape = BodyShape<decltype(body)>;
  std::tuple<std::optional<std::tuple_element_t<I, typename Shape::Arguments>>...> values;
  std::optional<CommandOutcome> refused;
  // In the row's order; && stops at the first argument that cannot be read.
  if (!(read_into(call, arguments[I].key, std::get<I>(values), refused) && ...)) return std::move(*refused);
  auto gate = pass_gate<typename Shape::Gate>(call.auth());
  if (!gate) return fail(gate.error());
  return body(call, *gate, *std::get<I>(values)...);
}

template <auto body>
CommandOutcome run_body(CommandCall& call, const CommandArguments& arguments) {
  return run<body>(call, arguments, std::make_index_sequence<BodyShape<decltype(body)>::kCount>{});
}

template <auto body, std::size_t... I>
consteval CommandBody bind(std::index_sequence<I...>) {
  using Shape = BodyShape<decltype(body)>;
  static_assert(Shape::kCount <= CommandArguments::kMost, "a command takes at most CommandArguments::kMost arguments");
  CommandBody bound;
  bound.run = &run_body<body>;
  bound.gate = gate_kind<typename Shape::Gate>();
  bound.kinds = {argument_kind<std::tuple_element_t<I, typename Shape::Arguments>>()...};
  bound.count = Shape::kCount;
  return bound;
}

}  // namespace binding

// The body `f` bound for its row: {"get_user", {"id"}, body<get_user>}.
template <auto f>
inline constexpr CommandBody body = binding::bind<f>(std::make_index_sequence<binding::BodyShape<decltype(f)>::kCount>{});

}  // namespace tv
