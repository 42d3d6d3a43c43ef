// Commands of backups, restore and the sample data set.
#include "lib/commands.h"
#include "lib/gates.h"

namespace tv::commands {

CommandOutcome get_backup_status(CommandCall& call) {
  TV_GATE(require_unlocked(call.auth()));
  return not_available();
}

CommandOutcome restore_backup(CommandCall& call) {
  TV_TRY(token, call.text("token"));
  (void)token;
  TV_GATE_VALUE(actor, require_operator(call.auth()));
  return not_available();
}

// Runs on a worker of its own: the gate first, then the save dialog.
CommandOutcome create_backup(CommandCall& call) {
  TV_GATE_VALUE(actor, require_operator(call.auth()));
  return not_available();
}

// Runs on a worker of its own: the gate first, then the open dialog.
CommandOutcome inspect_backup(CommandCall& call) {
  TV_GATE(require_unlocked(call.auth()));
  return not_available();
}

CommandOutcome get_sample_data_status(CommandCall& call) {
  TV_GATE(require_unlocked(call.auth()));
  return not_available();
}

CommandOutcome install_sample_data(CommandCall& call) {
  TV_GATE_VALUE(actor, require_operator(call.auth()));
  return not_available();
}

}  // namespace tv::commands
