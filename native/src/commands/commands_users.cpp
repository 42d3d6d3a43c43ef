// Commands of the user register.
#include "store/users.h"
#include "commands/command_binding.h"
#include "commands/commands.h"

namespace tv::commands {
namespace {

// Answers the user register's commands, each through one store call whose result or error
// answer_result turns into the reply with map_user_error; reads need an unlocked app, while
// changes also need a current operator, passed on for the audit entry.
CommandOutcome list_users(CommandCall& call, Unlocked) {
  return answer_result(call, db_list_users(call.app()), map_user_error);
}

CommandOutcome get_user(CommandCall& call, Unlocked, std::int64_t id) {
  return answer_result(call, db_get_user(call.app(), id), map_user_error);
}

CommandOutcome create_user(CommandCall& call, const CurrentOperator& actor, const UserInput& input) {
  return answer_result(call, db_create_user(call.app(), input, actor, kAppVersion), map_user_error);
}

CommandOutcome update_user(CommandCall& call, const CurrentOperator& actor, std::int64_t id, const UserInput& input) {
  return answer_result(call, db_update_user(call.app(), id, input, actor, kAppVersion), map_user_error);
}

CommandOutcome archive_user(CommandCall& call, const CurrentOperator& actor, std::int64_t id,
                            const std::string& reason) {
  return answer_result(call, db_archive_user(call.app(), id, reason, actor, kAppVersion), map_user_error);
}

// Argument names follow the order of the body's parameters after the gate: update_user takes id,
// then input.
constexpr CommandEntry kRows[] = {
    {"list_users", {}, body<list_users>},
    {"get_user", {"id"}, body<get_user>},
    {"create_user", {"input"}, body<create_user>},
    {"update_user", {"id", "input"}, body<update_user>},
    {"archive_user", {"id", "reason"}, body<archive_user>},
};

}  // namespace

// The rows have static storage, so the returned span outlives the call.
std::span<const CommandEntry> user_commands() { return kRows; }

}  // namespace tv::commands
