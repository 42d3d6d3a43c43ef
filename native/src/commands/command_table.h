// The command table: one row per command, holding everything the program knows of it
// besides its body: its name, its named arguments, its gate, its function and, for a
// dialog command, the failure answered when its task cannot start. The table itself is in
// dispatch.cpp; the set of names, the bounds of their lengths and which commands run as
// tasks are all taken from it, so a new command is one row there and its body.
//
// A body reads its arguments and applies its gate itself (commands_*.cpp): the row says
// what the body does, the tests hold every body to its row, and the native build writes
// the rows' argument keys out for the page's unit tests (build/command_table.json).
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

#include "commands/command_error.h"
#include "commands/dispatch.h"

namespace tv {

// The gate a command's body applies first, after reading its arguments (gates.h).
enum class CommandGate {
  None,              // answers while locked
  Unlocked,          // require_unlocked
  Operator,          // require_operator
  OptionalOperator,  // get_optional_operator: unlocked, with or without an operator
};

// How a body reads one named argument: the CommandCall reader it uses (arguments.h).
enum class ArgumentKind {
  Text,             // call.text
  Integer,          // call.integer
  OptionalInteger,  // call.optional_integer: absent or null is none
  UserInput,        // call.record<UserInput>, and so on for the seven records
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

// The named arguments of one command, in the order its body reads them.
class CommandArguments {
 public:
  static constexpr std::size_t kMost = 2;

  constexpr CommandArguments() = default;
  constexpr CommandArguments(std::initializer_list<CommandArgument> arguments) {
    // Evaluated while the table is compiled: a row with more arguments does not compile.
    if (arguments.size() > kMost) throw "a command takes at most CommandArguments::kMost arguments";
    for (const CommandArgument& argument : arguments) items_[count_++] = argument;
  }

  constexpr const CommandArgument* begin() const { return items_.data(); }
  constexpr const CommandArgument* end() const { return items_.data() + count_; }
  constexpr std::size_t size() const { return count_; }

 private:
  std::array<CommandArgument, kMost> items_{};
  std::size_t count_ = 0;
};

// One row of the command table. A row with a task-start failure is a dialog command: it
// runs as a task on a worker of its own.
struct CommandEntry {
  std::string_view name;
  CommandArguments arguments;
  CommandGate gate = CommandGate::None;
  CommandOutcome (*run)(CommandCall&) = nullptr;
  const FixedFailure* task_start_failure = nullptr;

  constexpr bool dialog() const { return task_start_failure != nullptr; }
};

// Every row, in the table's order.
std::span<const CommandEntry> command_table();

}  // namespace tv
