// The 41 command functions, one per command name. Each reads its named arguments in
// order (the first unreadable one ends the call before anything else runs), applies its
// access gate, runs its operation and answers the reply or the error.
#pragma once

#include "commands/auth_view.h"
#include "commands/command_call.h"

namespace tv::commands {

// The lock-state view as the reply, which every command that changes the lock state
// ends with (commands_auth.cpp). The command's change of the lock state is passed in as
// `change` and applied only when the view is built: a failed reply changes nothing.
CommandOutcome answer_view(Application& app, const AuthChange& change = {});

// Application information and the database (commands_app.cpp).
CommandOutcome get_app_info(CommandCall& call);
CommandOutcome get_database_status(CommandCall& call);
CommandOutcome acknowledge_trial_notice(CommandCall& call);

// Lock state, password and operator (commands_auth.cpp).
CommandOutcome get_auth_state(CommandCall& call);
CommandOutcome setup_password(CommandCall& call);
CommandOutcome unlock_app(CommandCall& call);
CommandOutcome lock_app(CommandCall& call);
CommandOutcome set_current_operator(CommandCall& call);
CommandOutcome clear_current_operator(CommandCall& call);
CommandOutcome get_current_operator(CommandCall& call);
CommandOutcome change_password(CommandCall& call);
CommandOutcome set_auto_lock_minutes(CommandCall& call);

// Audit log (commands_audit.cpp).
CommandOutcome get_audit_log(CommandCall& call);
CommandOutcome list_audit_logs(CommandCall& call);

// Users (commands_users.cpp).
CommandOutcome list_users(CommandCall& call);
CommandOutcome get_user(CommandCall& call);
CommandOutcome create_user(CommandCall& call);
CommandOutcome update_user(CommandCall& call);
CommandOutcome archive_user(CommandCall& call);

// Staff (commands_staff.cpp).
CommandOutcome list_staff_members(CommandCall& call);
CommandOutcome get_staff_member(CommandCall& call);
CommandOutcome create_staff_member(CommandCall& call);
CommandOutcome update_staff_member(CommandCall& call);
CommandOutcome archive_staff_member(CommandCall& call);
CommandOutcome create_initial_staff_member(CommandCall& call);
CommandOutcome list_staff_options(CommandCall& call);

// Support records and their choice options (commands_records.cpp); the CSV count and export
// (commands_csv.cpp).
CommandOutcome count_support_records_for_export(CommandCall& call);
CommandOutcome list_support_records(CommandCall& call);
CommandOutcome get_support_record(CommandCall& call);
CommandOutcome create_support_record(CommandCall& call);
CommandOutcome update_support_record(CommandCall& call);
CommandOutcome archive_support_record(CommandCall& call);
CommandOutcome list_choice_options(CommandCall& call);
CommandOutcome check_duplicate_support_record(CommandCall& call);
CommandOutcome export_support_records_csv(CommandCall& call);

// Backups and sample data (commands_maintenance.cpp).
CommandOutcome get_backup_status(CommandCall& call);
CommandOutcome restore_backup(CommandCall& call);
CommandOutcome create_backup(CommandCall& call);
CommandOutcome inspect_backup(CommandCall& call);
CommandOutcome get_sample_data_status(CommandCall& call);
CommandOutcome install_sample_data(CommandCall& call);

}  // namespace tv::commands
