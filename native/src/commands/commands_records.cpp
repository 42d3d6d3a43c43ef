// Commands of the support records and their choice options.
#include "store/choices.h"
#include "store/support_records.h"
#include "commands/commands.h"
#include "commands/gates.h"

namespace tv::commands {

CommandOutcome list_support_records(CommandCall& call) {
  TV_TRY(filters, call.record<SupportRecordFilters>("filters"));
  TV_GATE(require_unlocked(call.auth()));
  // The rows go into the reply's text as they are read; the full list is never held twice.
  JsonWriter out;
  out.begin_array();
  auto listed = db_each_support_record_summary(call.app(), filters,
                                               [&out](const SupportRecordSummary& row) { write_json(out, row); });
  if (!listed) return fail(map_record_error(call.app(), listed.error(), call.name()));
  out.end_array();
  return {true, out.take()};
}

CommandOutcome get_support_record(CommandCall& call) {
  TV_TRY(id, call.integer("id"));
  TV_GATE(require_unlocked(call.auth()));
  return answer_result(call, db_get_support_record(call.app(), id), map_record_error);
}

CommandOutcome create_support_record(CommandCall& call) {
  TV_TRY(input, call.record<SupportRecordInput>("input"));
  TV_GATE_VALUE(actor, require_operator(call.auth()));
  return answer_result(call, db_create_support_record(call.app(), input, actor, kAppVersion), map_record_error);
}

CommandOutcome update_support_record(CommandCall& call) {
  TV_TRY(id, call.integer("id"));
  TV_TRY(input, call.record<SupportRecordInput>("input"));
  TV_GATE_VALUE(actor, require_operator(call.auth()));
  return answer_result(call, db_update_support_record(call.app(), id, input, actor, kAppVersion), map_record_error);
}

CommandOutcome archive_support_record(CommandCall& call) {
  TV_TRY(id, call.integer("id"));
  TV_TRY(reason, call.text("reason"));
  TV_GATE_VALUE(actor, require_operator(call.auth()));
  return answer_result(call, db_archive_support_record(call.app(), id, reason, actor, kAppVersion), map_record_error);
}

CommandOutcome list_choice_options(CommandCall& call) {
  TV_TRY(category, call.text("category"));
  TV_GATE(require_unlocked(call.auth()));
  return answer_result(call, db_list_choice_options(call.app(), category), map_record_error);
}

CommandOutcome check_duplicate_support_record(CommandCall& call) {
  TV_TRY(input, call.record<SupportRecordInput>("input"));
  TV_TRY(exclude_id, call.optional_integer("excludeId"));
  TV_GATE(require_unlocked(call.auth()));
  return answer_result(call, db_check_duplicate_support_record(call.app(), input, exclude_id), map_record_error);
}

}  // namespace tv::commands
