// Commands of the audit log.
#include "store/audit_log_queries.h"
#include "commands/command_binding.h"
#include "commands/commands.h"

namespace tv::commands {
namespace {

// Both bodies leave the choice between reply and error to answer_result; map_audit_error is used
// only to turn a failure into the command's error.
CommandOutcome get_audit_log(CommandCall& call, Unlocked, std::int64_t id) {
  return answer_result(call, db_get_audit_log(call.app(), id), map_audit_error);
}

CommandOutcome list_audit_logs(CommandCall& call, Unlocked, const AuditLogFilters& filters) {
  return answer_result(call, db_list_audit_logs(call.app(), filters), map_audit_error);
}

// Argument names match the body's parameters after the gate by position, so "id" is read as the
// std::int64_t.
constexpr CommandEntry kRows[] = {
    {"get_audit_log", {"id"}, body<get_audit_log>},
    {"list_audit_logs", {"filters"}, body<list_audit_logs>},
};

}  // namespace

std::span<const CommandEntry> audit_commands() { return kRows; }

}  // namespace tv::commands
