// Commands of the staff register. Changes take the current operator when one is chosen
// and are then audited; without one they are stored unaudited. The first member of an
// empty register becomes the current operator. The active members also serve as the
// staff options of the record form.
#include "store/staff.h"
#include "commands/command_binding.h"
#include "commands/commands.h"

namespace tv::commands {
namespace {

using OptionalOperator = std::optional<CurrentOperator>;

CommandOutcome list_staff_members(CommandCall& call, Unlocked) {
  return answer_result(call, db_list_staff_members(call.app()), map_staff_error);
}

CommandOutcome get_staff_member(CommandCall& call, Unlocked, std::int64_t id) {
  return answer_result(call, db_get_staff_member(call.app(), id), map_staff_error);
}

CommandOutcome create_staff_member(CommandCall& call, const OptionalOperator& actor, const StaffMemberInput& input) {
  if (!actor) return answer_result(call, db_create_staff_member_unaudited(call.app(), input), map_staff_error);
  return answer_result(call, db_create_staff_member(call.app(), input, *actor, kAppVersion), map_staff_error);
}

CommandOutcome update_staff_member(CommandCall& call, const OptionalOperator& actor, std::int64_t id,
                                   const StaffMemberInput& input) {
  if (!actor) return answer_result(call, db_update_staff_member_unaudited(call.app(), id, input), map_staff_error);
  return answer_result(call, db_update_staff_member(call.app(), id, input, *actor, kAppVersion), map_staff_error);
}

CommandOutcome archive_staff_member(CommandCall& call, const OptionalOperator& actor, std::int64_t id,
                                    const std::string& reason) {
  if (!actor) return answer_result(call, db_archive_staff_member_unaudited(call.app(), id, reason), map_staff_error);
  return answer_result(call, db_archive_staff_member(call.app(), id, reason, *actor, kAppVersion), map_staff_error);
}

// Needs no operator: the new member becomes the operator.
CommandOutcome create_initial_staff_member(CommandCall& call, Unlocked, const StaffMemberInput& input) {
  auto member = db_create_initial_staff_member(call.app(), input);
  if (!member) return fail(map_staff_error(call.app(), member.error(), call.name()));
  // The member stays stored should the view fail; only the operator is then not chosen.
  return answer_view(call.app(), [&](AuthFields& f) {
    f.current_operator = CurrentOperator{member->id, member->display_name};
  });
}

CommandOutcome list_staff_options(CommandCall& call, Unlocked) {
  return answer_result(call, db_list_staff_options(call.app()), map_record_error);
}

constexpr CommandEntry kRows[] = {
    {"list_staff_members", {}, body<list_staff_members>},
    {"get_staff_member", {"id"}, body<get_staff_member>},
    {"create_staff_member", {"input"}, body<create_staff_member>},
    {"create_initial_staff_member", {"input"}, body<create_initial_staff_member>},
    {"update_staff_member", {"id", "input"}, body<update_staff_member>},
    {"archive_staff_member", {"id", "reason"}, body<archive_staff_member>},
    {"list_staff_options", {}, body<list_staff_options>},
};

}  // namespace

std::span<const CommandEntry> staff_commands() { return kRows; }

}  // namespace tv::commands
