// Commands of the user register.
#include "store/users.h"
#include "commands/commands.h"
#include "commands/gates.h"

namespace tv::commands {
CommandOutcome list_users(CommandCall& call) {
  TV_GATE(require_unlocked(call.auth()));
  return answer_result(call, db_list_users(call.app()), map_user_error);
}

CommandOutcome get_user(CommandCall& call) {
  TV_TRY(id, call.integer("id"));
  TV_GATE(require_unlocked(call.auth()));
  return answer_result(call, db_get_user(call.app(), id), map_user_error);
}

CommandOutcome create_user(CommandCall& call) {
  TV_TRY(input, call.record<UserInput>("input"));
  TV_GATE_VALUE(actor, require_operator(call.auth()));
  return answer_result(call, db_create_user(call.app(), input, actor, kAppVersion), map_user_error);
}

CommandOutcome update_user(CommandCall& call) {
  TV_TRY(id, call.integer("id"));
  TV_TRY(input, call.record<UserInput>("input"));
  TV_GATE_VALUE(actor, require_operator(call.auth()));
  return answer_result(call, db_update_user(call.app(), id, input, actor, kAppVersion), map_user_error);
}

CommandOutcome archive_user(CommandCall& call) {
  TV_TRY(id, call.integer("id"));
  TV_TRY(reason, call.text("reason"));
  TV_GATE_VALUE(actor, require_operator(call.auth()));
  return answer_result(call, db_archive_user(call.app(), id, reason, actor, kAppVersion), map_user_error);
}

}  // namespace tv::commands
