// Commands of backups, restore and the sample data set.
#include "lib/commands.h"
#include "lib/gates.h"
#include "db/maintenance/sample_data.h"
#include "db/store/database.h"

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

// Reads the status on a connection of its own, closed before the reply.
CommandOutcome get_sample_data_status(CommandCall& call) {
  TV_GATE(require_unlocked(call.auth()));
  auto status = [&]() -> std::expected<SampleDataStatus, RecordError> {
    auto db = open_database(call.app());
    if (!db) return std::unexpected(RecordError::db(db.error()));
    return read_sample_data_status(*db);
  }();
  return answer_result(call, status, map_sample_data_error);
}

CommandOutcome install_sample_data(CommandCall& call) {
  TV_GATE_VALUE(actor, require_operator(call.auth()));
  return answer_result(call, install_sample_set(call.app(), actor, kVersion), map_sample_data_error);
}

}  // namespace tv::commands
