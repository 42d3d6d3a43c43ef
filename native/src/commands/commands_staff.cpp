// Commands of the staff register. Changes take the current operator when one is chosen
// and are then audited; without one they are stored unaudited. The first member of an
// empty register becomes the current operator. The active members also serve as the
// staff options of the record form.
#include "store/staff.h"
#include "commands/commands.h"
#include "commands/gates.h"

namespace tv::commands {

CommandOutcome list_staff_members(CommandCall& call) {
  TV_GATE(require_unlocked(call.auth()));
  return answer_result(call, db_list_staff_members(call.app()), map_staff_error);
}

CommandOutcome get_staff_member(CommandCall& call) {
  TV_TRY(id, call.integer("id"));
  TV_GATE(require_unlocked(call.auth()));
  return answer_result(call, db_get_staff_member(call.app(), id), map_staff_error);
}

CommandOutcome create_staff_member(CommandCall& call) {
  TV_TRY(input, call.record<StaffMemberInput>("input"));
  TV_GATE_VALUE(actor, get_optional_operator(call.auth()));
  if (!actor) return answer_result(call, db_create_staff_member_unaudited(call.app(), input), map_staff_error);
  return answer_result(call, db_create_staff_member(call.app(), input, *actor, kAppVersion), map_staff_error);
}

CommandOutcome update_staff_member(CommandCall& call) {
  TV_TRY(id, call.integer("id"));
  TV_TRY(input, call.record<StaffMemberInput>("input"));
  TV_GATE_VALUE(actor, get_optional_operator(call.auth()));
  if (!actor) return answer_result(call, db_update_staff_member_unaudited(call.app(), id, input), map_staff_error);
  return answer_result(call, db_update_staff_member(call.app(), id, input, *actor, kAppVersion), map_staff_error);
}

CommandOutcome archive_staff_member(CommandCall& call) {
  TV_TRY(id, call.integer("id"));
  TV_TRY(reason, call.text("reason"));
  TV_GATE_VALUE(actor, get_optional_operator(call.auth()));
  if (!actor) return answer_result(call, db_archive_staff_member_unaudited(call.app(), id, reason), map_staff_error);
  return answer_result(call, db_archive_staff_member(call.app(), id, reason, *actor, kAppVersion), map_staff_error);
}

// Needs no operator: the new member becomes the operator.
CommandOutcome create_initial_staff_member(CommandCall& call) {
  TV_TRY(input, call.record<StaffMemberInput>("input"));
  TV_GATE(require_unlocked(call.auth()));
  auto member = db_create_initial_staff_member(call.app(), input);
  if (!member) return fail(map_staff_error(call.app(), member.error(), call.name()));
  // The member stays stored should the view fail; only the operator is then not chosen.
  return answer_view(call.app(), [&](AuthFields& f) {
    f.current_operator = CurrentOperator{member->id, member->display_name};
  });
}

CommandOutcome list_staff_options(CommandCall& call) {
  TV_GATE(require_unlocked(call.auth()));
  return answer_result(call, db_list_staff_options(call.app()), map_record_error);
}

}  // namespace tv::commands
