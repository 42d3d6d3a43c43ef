// The command table: one row per command, holding everything the program knows of it
// besides its body: its name, its named arguments, its gate, its function and, for a
// dialog command, the failure answered when its task cannot start. Each row stands beside
// its body in the commands_*.cpp of its concept, the body with internal linkage, so that a
// body without a row is an unused function and fails the build; the table is the rows of
// every concept (dispatch.cpp). The set of names, the bounds of their lengths and which
// commands run as tasks are all taken from it.
//
// The dispatcher does the steps every command shares, in this order: it reads the row's
// arguments, applies the row's gate, and only then calls the body with what the gate
// yields and the arguments read (command_binding.h). The kinds of the arguments and the
// gate are those of the body's parameters, so a row cannot say what its body does not
// do; the native build writes the rows' argument keys out for the page's unit tests
// (build/command_table.json).
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

#include "commands/command_error.h"
#include "commands/dispatch.h"

namespace tv {

// The gate the dispatcher applies after reading the arguments and before the body
// (gates.h); the body's parameter after the CommandCall names it.
enum class CommandGate {
  None,              // NoGate: answers while locked
  Unlocked,          // Unlocked: require_unlocked
  Operator,          // const CurrentOperator&: require_operator
  OptionalOperator,  // const std::optional<CurrentOperator>&: get_optional_operator
};

// How one named argument is read: the CommandCall reader for the type of the body's
// parameter (arguments.h).
enum class ArgumentKind {
  Text,             // std::string: call.text
  Integer,          // std::int64_t: call.integer
  OptionalInteger,  // std::optional<std::int64_t>: call.optional_integer, absent or null is none
  UserInput,        // UserInput: call.record<UserInput>, and so on for the seven records
  StaffMemberInput,
  SupportRecordInput,
  SupportRecordFilters,
  AuditLogFilters,
  PasswordSetupInput,
  PasswordChangeInput,
};

// One named argument: its key in the call's JSON object and how it is read.
struct CommandArgument {
  std::string_view key;
  ArgumentKind kind = ArgumentKind::Text;
};

// The named arguments of one command, in the order they are read.
class CommandArguments {
 public:
  static constexpr std::size_t kMost = 2;

  constexpr CommandArguments() = default;

  constexpr void add(CommandArgument argument) {
    // Evaluated while the rows are compiled: a row with more arguments does not compile.
    if (count_ == kMost) throw "a command takes at most CommandArguments::kMost arguments";
    items_[count_++] = argument;
  }

  constexpr const CommandArgument& operator[](std::size_t i) const { return items_[i]; }
  constexpr const CommandArgument* begin() const { return items_.data(); }
  constexpr const CommandArgument* end() const { return items_.data() + count_; }
  constexpr std::size_t size() const { return count_; }

 private:
  std::array<CommandArgument, kMost> items_{};
  std::size_t count_ = 0;
};

// A body bound to the steps the dispatcher runs before it (command_binding.h: body<f>):
// `run` reads the arguments under the row's keys, applies the gate and calls the body.
struct CommandBody {
  CommandOutcome (*run)(CommandCall&, const CommandArguments&) = nullptr;
  CommandGate gate = CommandGate::None;
  std::array<ArgumentKind, CommandArguments::kMost> kinds{};
  std::size_t count = 0;
};

// One row of the command table. A row with a task-start failure is a dialog command: it
// runs as a task on a worker of its own.
struct CommandEntry {
  // The name, one key for each argument of the body in the order of its parameters, the
  // bound body and, for a dialog command, the failure answered when its task cannot start.
  constexpr CommandEntry(std::string_view command_name, std::initializer_list<std::string_view> keys,
                         const CommandBody& body, const FixedFailure* task_failure = nullptr)
      : name(command_name), gate(body.gate), run(body.run), task_start_failure(task_failure) {
    // Evaluated while the rows are compiled: a row whose keys do not match its body's
    // arguments does not compile.
    if (keys.size() != body.count) throw "a row names one key for each argument of its body";
    for (std::string_view key : keys) arguments.add({key, body.kinds[arguments.size()]});
  }

  std::string_view name;
  CommandArguments arguments;
  CommandGate gate = CommandGate::None;
  CommandOutcome (*run)(CommandCall&, const CommandArguments&) = nullptr;
  const FixedFailure* task_start_failure = nullptr;

  constexpr bool dialog() const { return task_start_failure != nullptr; }
};

// Every row, in the table's order.
std::span<const CommandEntry> command_table();

}  // namespace tv
