// Commands of the application information, the usage notice and the database status.
#include "maintenance/app_info.h"
#include "store/database.h"
#include "commands/command_binding.h"
#include "commands/commands.h"

namespace tv::commands {
namespace {

// Its one failure is a bare text, not an error object.
CommandOutcome get_app_info(CommandCall& call, NoGate) {
  auto info = load_app_info(call.app(), kAppVersion);
  if (!info) {
    // The error object that logged_error returns is dropped here and only the text is answered;
    // the two commands below hand theirs to fail.
    logged_error(call.app(), "APP_INFO_FAILED", messages::kAppInfoFailed, call.name());
    return fail_text(std::string(messages::kAppInfoFailed));
  }
  return reply(*info);
}

// The gate refuses the call while the application is locked, so a locked page learns nothing of
// the database.
CommandOutcome get_database_status(CommandCall& call, Unlocked) {
  auto status = initialize_database(call.app());
  if (!status) {
    return fail(logged_error(call.app(), "DB_INIT_FAILED", messages::kDbInitFailed, call.name()));
  }
  return reply(*status);
}

// The reply is the application information after the save, so its notice flag is already true and
// needs no second call.
CommandOutcome acknowledge_trial_notice(CommandCall& call, Unlocked) {
  auto info = save_notice_acknowledgement(call.app(), kAppVersion);
  if (!info) {
    return fail(logged_error(call.app(), "TRIAL_NOTICE_ACK_FAILED", messages::kTrialNoticeAckFailed, call.name()));
  }
  return reply(*info);
}

// The empty lists say that these commands read no arguments.
constexpr CommandEntry kRows[] = {
    {"get_app_info", {}, body<get_app_info>},
    {"get_database_status", {}, body<get_database_status>},
    {"acknowledge_trial_notice", {}, body<acknowledge_trial_notice>},
};

}  // namespace

std::span<const CommandEntry> app_commands() { return kRows; }

}  // namespace tv::commands
