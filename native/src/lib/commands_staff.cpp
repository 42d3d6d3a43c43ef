// Commands of the staff register. Changes take the current operator when one is chosen.
#include "lib/commands.h"
#include "lib/gates.h"

namespace tv::commands {

// The commands that have arguments take them from the call first, and each command then puts
// call.auth() through a gate. The list and get commands use require_unlocked; the three that
// change a staff member use get_optional_operator.
CommandOutcome list_staff_members(CommandCall& call) {
  TV_GATE(require_unlocked(call.auth()));
  return not_available();
}

CommandOutcome get_staff_member(CommandCall& call) {
  TV_TRY(id, call.integer("id"));
  (void)id;
  TV_GATE(require_unlocked(call.auth()));
  return not_available();
}

CommandOutcome create_staff_member(CommandCall& call) {
  TV_TRY(input, call.record(extract_staff_member_input_arg, "input"));
  (void)input;
  TV_GATE_VALUE(actor, get_optional_operator(call.auth()));
  return not_available();
}

CommandOutcome update_staff_member(CommandCall& call) {
  TV_TRY(id, call.integer("id"));
  TV_TRY(input, call.record(extract_staff_member_input_arg, "input"));
  (void)id, (void)input;
  TV_GATE_VALUE(actor, get_optional_operator(call.auth()));
  return not_available();
}

CommandOutcome archive_staff_member(CommandCall& call) {
  TV_TRY(id, call.integer("id"));
  TV_TRY(reason, call.text("reason"));
  (void)id, (void)reason;
  // The gate stands after both arguments, so a call without a usable reason is answered for that
  // before the operator is looked at.
  TV_GATE_VALUE(actor, get_optional_operator(call.auth()));
  return not_available();
}

}  // namespace tv::commands
