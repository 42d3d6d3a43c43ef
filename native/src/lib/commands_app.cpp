// Commands of the application information and the database status.
#include "db/store/database.h"
#include "lib/commands.h"
#include "lib/developer_log.h"
#include "lib/gates.h"

namespace tv::commands {

// Has no gate, so it answers in the locked state as well.
CommandOutcome get_app_info(CommandCall&) { return not_available(); }

CommandOutcome get_database_status(CommandCall& call) {
  // The gate stands before initialize_database, so a locked application does not touch the
  // database through this command.
  TV_GATE(require_unlocked(call.auth()));
  auto status = initialize_database(call.app());
  if (!status) {
    // The caller gets this fixed code and message rather than the database's own error.
    return fail(logged_error(call.app(), "DB_INIT_FAILED", messages::kDbInitFailed, call.name()));
  }
  return reply(to_json(*status));
}

CommandOutcome acknowledge_trial_notice(CommandCall& call) {
  TV_GATE(require_unlocked(call.auth()));
  return not_available();
}

}  // namespace tv::commands
