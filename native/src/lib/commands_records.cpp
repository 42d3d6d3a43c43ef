// Commands of the support records, their choice and staff options, and the CSV export.
#include "db/store/choices.h"
#include "db/store/staff.h"
#include "lib/commands.h"
#include "lib/gates.h"

namespace tv::commands {

// Takes the same filters argument, through the same reader, as the list and the CSV export, so one
// filter object from the caller fits all three.
CommandOutcome count_support_records_for_export(CommandCall& call) {
  TV_TRY(filters, call.record(extract_support_record_filters_arg, "filters"));
  (void)filters;
  TV_GATE(require_unlocked(call.auth()));
  return not_available();
}

CommandOutcome list_support_records(CommandCall& call) {
  TV_TRY(filters, call.record(extract_support_record_filters_arg, "filters"));
  (void)filters;
  TV_GATE(require_unlocked(call.auth()));
  return not_available();
}

CommandOutcome get_support_record(CommandCall& call) {
  TV_TRY(id, call.integer("id"));
  (void)id;
  TV_GATE(require_unlocked(call.auth()));
  return not_available();
}

CommandOutcome create_support_record(CommandCall& call) {
  TV_TRY(input, call.record(extract_support_record_input_arg, "input"));
  (void)input;
  // Commands that change a record ask for a current operator, while those that read records ask
  // only for the unlocked state.
  TV_GATE_VALUE(actor, require_operator(call.auth()));
  return not_available();
}

CommandOutcome update_support_record(CommandCall& call) {
  // The id is read before the input, so when both are malformed the caller sees the refusal for
  // the id.
  TV_TRY(id, call.integer("id"));
  TV_TRY(input, call.record(extract_support_record_input_arg, "input"));
  (void)id, (void)input;
  TV_GATE_VALUE(actor, require_operator(call.auth()));
  return not_available();
}

CommandOutcome archive_support_record(CommandCall& call) {
  TV_TRY(id, call.integer("id"));
  TV_TRY(reason, call.text("reason"));
  (void)id, (void)reason;
  // Archiving counts as a change, so it needs an operator just as creating and updating do.
  TV_GATE_VALUE(actor, require_operator(call.auth()));
  return not_available();
}

CommandOutcome list_staff_options(CommandCall& call) {
  TV_GATE(require_unlocked(call.auth()));
  // Both outcomes go through answer_result: a list becomes the reply, and an error is turned into
  // the command's answer with map_record_error.
  return answer_result(call, db_list_staff_options(call.app()), map_record_error);
}

CommandOutcome list_choice_options(CommandCall& call) {
  // A category that cannot be read as text is refused here, before the gate and before any
  // database access.
  TV_TRY(category, call.text("category"));
  TV_GATE(require_unlocked(call.auth()));
  return answer_result(call, db_list_choice_options(call.app(), category), map_record_error);
}

CommandOutcome check_duplicate_support_record(CommandCall& call) {
  TV_TRY(input, call.record(extract_support_record_input_arg, "input"));
  // The id may be left out, unlike the one in update_support_record; the result is then an empty
  // optional rather than a refusal.
  TV_TRY(exclude_id, call.optional_integer("excludeId"));
  (void)input, (void)exclude_id;
  TV_GATE(require_unlocked(call.auth()));
  return not_available();
}

// Runs on a worker of its own: the gate first, then the save dialog.
CommandOutcome export_support_records_csv(CommandCall& call) {
  // The filters are checked even before the gate, so a malformed request ends without a dialog.
  TV_TRY(filters, call.record(extract_support_record_filters_arg, "filters"));
  (void)filters;
  TV_GATE(require_unlocked(call.auth()));
  return not_available();
}

}  // namespace tv::commands
