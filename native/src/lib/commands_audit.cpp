// Commands of the audit log.
#include "lib/commands.h"
#include "lib/gates.h"

namespace tv::commands {

CommandOutcome get_audit_log(CommandCall& call) {
  // The argument is read before the gate, so a malformed id is refused as such even while the
  // application is locked.
  TV_TRY(id, call.integer("id"));
  (void)id;
  TV_GATE(require_unlocked(call.auth()));
  return not_available();
}

CommandOutcome list_audit_logs(CommandCall& call) {
  // Same order as in get_audit_log: bad filters are reported before the lock state is looked at.
  TV_TRY(filters, call.record(extract_audit_log_filters_arg, "filters"));
  (void)filters;
  TV_GATE(require_unlocked(call.auth()));
  return not_available();
}

}  // namespace tv::commands
