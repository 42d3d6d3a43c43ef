// Commands of the audit log.
#include "store/audit_log_queries.h"
#include "commands/commands.h"
#include "commands/gates.h"

namespace tv::commands {

CommandOutcome get_audit_log(CommandCall& call) {
  TV_TRY(id, call.integer("id"));
  TV_GATE(require_unlocked(call.auth()));
  return answer_result(call, db_get_audit_log(call.app(), id), map_audit_error);
}

CommandOutcome list_audit_logs(CommandCall& call) {
  TV_TRY(filters, call.record<AuditLogFilters>("filters"));
  TV_GATE(require_unlocked(call.auth()));
  return answer_result(call, db_list_audit_logs(call.app(), filters), map_audit_error);
}

}  // namespace tv::commands
