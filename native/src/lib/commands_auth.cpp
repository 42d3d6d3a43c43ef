// Commands of the lock state, the password and the current operator.
#include "lib/commands.h"
#include "lib/gates.h"

namespace tv::commands {

CommandOutcome get_auth_state(CommandCall&) { return not_available(); }

// Needs neither an unlocked application nor an operator; the same holds for unlock_app, which has
// to work while locked.
CommandOutcome setup_password(CommandCall& call) {
  TV_TRY(input, call.record(extract_password_setup_input_arg, "input"));
  (void)input;
  return not_available();
}

CommandOutcome unlock_app(CommandCall& call) {
  TV_TRY(password, call.text("password"));
  (void)password;
  return not_available();
}

// Locks without touching the lock-out counters; opens nothing.
CommandOutcome lock_app(CommandCall& call) {
  // The lock and the operator are cleared in one call of with, so after a later unlock the
  // operator has to be chosen again. A false result means the state could not be changed, and it
  // is answered as an error.
  const bool done = call.auth().with([](AuthFields& f) {
    f.unlocked = false;
    f.current_operator.reset();
  });
  if (!done) return fail(auth_state_failed());
  // Success carries no data, so the reply is the JSON text null.
  return reply(nullptr);
}

CommandOutcome set_current_operator(CommandCall& call) {
  TV_TRY(staff_id, call.integer("staffId"));
  (void)staff_id;
  // Only the unlocked state is required: demanding an operator here would make the first choice of
  // one impossible.
  TV_GATE(require_unlocked(call.auth()));
  return not_available();
}

CommandOutcome clear_current_operator(CommandCall& call) {
  TV_GATE(require_unlocked(call.auth()));
  return not_available();
}

CommandOutcome get_current_operator(CommandCall& call) {
  TV_GATE(require_unlocked(call.auth()));
  return not_available();
}

CommandOutcome change_password(CommandCall& call) {
  TV_TRY(input, call.record(extract_password_change_input_arg, "input"));
  (void)input;
  // Stricter than the gate of the commands above: a current operator must be set as well.
  TV_GATE_VALUE(actor, require_operator(call.auth()));
  return not_available();
}

CommandOutcome set_auto_lock_minutes(CommandCall& call) {
  TV_TRY(minutes, call.integer("minutes"));
  (void)minutes;
  TV_GATE_VALUE(actor, require_operator(call.auth()));
  return not_available();
}

CommandOutcome create_initial_staff_member(CommandCall& call) {
  TV_TRY(input, call.record(extract_staff_member_input_arg, "input"));
  (void)input;
  // Asks for no operator, unlike the password change.
  TV_GATE(require_unlocked(call.auth()));
  return not_available();
}

}  // namespace tv::commands
