// The command table and the dispatcher (see dispatch.h).
#include "commands/dispatch.h"

#include <array>

#include "commands/commands.h"
#include "commands/developer_log.h"

namespace tv {

// A step defined further down, used above it.
CommandOutcome run_command_guarded(Application& app, std::string_view name, const nlohmann::json& args,
                                   CommandOutcome (*run)(CommandCall&));

namespace {

namespace c = commands;

constexpr bool kSync = false;
constexpr bool kDialog = true;

const std::array<CommandEntry, 41> kCommandTable{{
    {"get_app_info", kSync, c::get_app_info},
    {"get_database_status", kSync, c::get_database_status},
    {"get_auth_state", kSync, c::get_auth_state},
    {"setup_password", kSync, c::setup_password},
    {"unlock_app", kSync, c::unlock_app},
    {"lock_app", kSync, c::lock_app},
    {"set_current_operator", kSync, c::set_current_operator},
    {"clear_current_operator", kSync, c::clear_current_operator},
    {"get_current_operator", kSync, c::get_current_operator},
    {"change_password", kSync, c::change_password},
    {"set_auto_lock_minutes", kSync, c::set_auto_lock_minutes},
    {"get_audit_log", kSync, c::get_audit_log},
    {"count_support_records_for_export", kSync, c::count_support_records_for_export},
    {"acknowledge_trial_notice", kSync, c::acknowledge_trial_notice},
    {"get_backup_status", kSync, c::get_backup_status},
    {"restore_backup", kSync, c::restore_backup},
    {"list_users", kSync, c::list_users},
    {"get_user", kSync, c::get_user},
    {"create_user", kSync, c::create_user},
    {"update_user", kSync, c::update_user},
    {"archive_user", kSync, c::archive_user},
    {"list_staff_members", kSync, c::list_staff_members},
    {"get_staff_member", kSync, c::get_staff_member},
    {"create_staff_member", kSync, c::create_staff_member},
    {"create_initial_staff_member", kSync, c::create_initial_staff_member},
    {"update_staff_member", kSync, c::update_staff_member},
    {"archive_staff_member", kSync, c::archive_staff_member},
    {"list_support_records", kSync, c::list_support_records},
    {"get_support_record", kSync, c::get_support_record},
    {"create_support_record", kSync, c::create_support_record},
    {"update_support_record", kSync, c::update_support_record},
    {"archive_support_record", kSync, c::archive_support_record},
    {"list_staff_options", kSync, c::list_staff_options},
    {"list_choice_options", kSync, c::list_choice_options},
    {"check_duplicate_support_record", kSync, c::check_duplicate_support_record},
    {"get_sample_data_status", kSync, c::get_sample_data_status},
    {"install_sample_data", kSync, c::install_sample_data},
    {"list_audit_logs", kSync, c::list_audit_logs},
    {"export_support_records_csv", kDialog, c::export_support_records_csv},
    {"create_backup", kDialog, c::create_backup},
    {"inspect_backup", kDialog, c::inspect_backup},
}};

// Names are 8 to 32 bytes; any other length is unknown without comparing.
const CommandEntry* find_command(std::string_view name) {
  if (name.size() < 8 || name.size() > 32) return nullptr;
  for (const CommandEntry& entry : kCommandTable) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace

bool is_known_command(std::string_view name) { return find_command(name) != nullptr; }

bool is_dialog_command(std::string_view name) {
  const CommandEntry* entry = find_command(name);
  return entry != nullptr && entry->dialog;
}

CommandOutcome not_found_error(std::string_view name) {
  std::string text = "Command ";
  text.append(name).append(" not found");
  return fail_text(text);
}

std::optional<CommandOutcome> dispatch_command(Application& app, std::string_view name,
                                               std::string_view args_json) {
  const CommandEntry* entry = find_command(name);
  if (entry == nullptr) return std::nullopt;
  // The arguments must be JSON; a value other than an object has no members, so every
  // required key reads as absent.
  nlohmann::json args = parse_command_arguments(args_json);
  if (args.is_discarded()) {
    std::string text = "invalid args for command `";
    text.append(name).append("`: the arguments are not valid JSON");
    return fail_text(text);
  }
  return run_command_guarded(app, entry->name, args, entry->run);
}

// Runs one command function with its parsed arguments. A command that throws (none
// should) is answered "COMMAND_FAILED" with the save-failure text and recorded in the
// developer log with the command's name, so that a fault never takes the process down
// unseen.
CommandOutcome run_command_guarded(Application& app, std::string_view name, const nlohmann::json& args,
                                   CommandOutcome (*run)(CommandCall&)) {
  try {
    CommandCall call(app, name, args);
    return run(call);
  } catch (...) {
    // A fault inside a command must not take the process down; the page sees a failure
    // and the developer learns of it.
  }
  return fail(logged_error(app, "COMMAND_FAILED", messages::kSaveFailed, name));
}

CommandOutcome dialog_task_failure(const Application& app, std::string_view name) {
  if (name == "export_support_records_csv") {
    return fail(logged_error(app, "CSV_EXPORT_FAILED", messages::kCsvExportFailed, name));
  }
  if (name == "create_backup") {
    return fail(logged_error(app, "BACKUP_CREATE_FAILED", messages::kBackupCreateFailed, name));
  }
  if (name == "inspect_backup") {
    return fail(logged_error(app, "BACKUP_DIALOG_PATH_FAILED", messages::kBackupDialogPathFailed, name));
  }
  return fail(logged_error(app, "COMMAND_FAILED", messages::kSaveFailed, name));
}

}  // namespace tv
