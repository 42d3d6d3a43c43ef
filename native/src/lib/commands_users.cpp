// Commands of the user register.
#include "lib/commands.h"
#include "lib/gates.h"

namespace tv::commands {

// Arguments are taken before the gate here too, so a malformed call is answered as such before
// call.auth() is consulted. Listing and getting pass require_unlocked, and the three changes pass
// require_operator.
CommandOutcome list_users(CommandCall& call) {
  TV_GATE(require_unlocked(call.auth()));
  return not_available();
}

CommandOutcome get_user(CommandCall& call) {
  TV_TRY(id, call.integer("id"));
  (void)id;
  TV_GATE(require_unlocked(call.auth()));
  return not_available();
}

CommandOutcome create_user(CommandCall& call) {
  TV_TRY(input, call.record(extract_user_input_arg, "input"));
  (void)input;
  // The staff register uses get_optional_operator at this point; keep the two gates apart when
  // carrying code between the registers.
  TV_GATE_VALUE(actor, require_operator(call.auth()));
  return not_available();
}

CommandOutcome update_user(CommandCall& call) {
  TV_TRY(id, call.integer("id"));
  TV_TRY(input, call.record(extract_user_input_arg, "input"));
  (void)id, (void)input;
  TV_GATE_VALUE(actor, require_operator(call.auth()));
  return not_available();
}

CommandOutcome archive_user(CommandCall& call) {
  TV_TRY(id, call.integer("id"));
  TV_TRY(reason, call.text("reason"));
  (void)id, (void)reason;
  TV_GATE_VALUE(actor, require_operator(call.auth()));
  return not_available();
}

}  // namespace tv::commands
