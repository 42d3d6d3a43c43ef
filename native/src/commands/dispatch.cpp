// The command table and the dispatcher (see dispatch.h).
#include "commands/dispatch.h"
#include "commands/dispatch_internal.h"

#include <array>

#include "commands/commands.h"
#include "commands/developer_log.h"

namespace tv {

namespace {

namespace c = commands;

const std::array<CommandEntry, 41> kCommandTable{{
    {"get_app_info", c::get_app_info},
    {"get_database_status", c::get_database_status},
    {"get_auth_state", c::get_auth_state},
    {"setup_password", c::setup_password},
    {"unlock_app", c::unlock_app},
    {"lock_app", c::lock_app},
    {"set_current_operator", c::set_current_operator},
    {"clear_current_operator", c::clear_current_operator},
    {"get_current_operator", c::get_current_operator},
    {"change_password", c::change_password},
    {"set_auto_lock_minutes", c::set_auto_lock_minutes},
    {"get_audit_log", c::get_audit_log},
    {"count_support_records_for_export", c::count_support_records_for_export},
    {"acknowledge_trial_notice", c::acknowledge_trial_notice},
    {"get_backup_status", c::get_backup_status},
    {"restore_backup", c::restore_backup},
    {"list_users", c::list_users},
    {"get_user", c::get_user},
    {"create_user", c::create_user},
    {"update_user", c::update_user},
    {"archive_user", c::archive_user},
    {"list_staff_members", c::list_staff_members},
    {"get_staff_member", c::get_staff_member},
    {"create_staff_member", c::create_staff_member},
    {"create_initial_staff_member", c::create_initial_staff_member},
    {"update_staff_member", c::update_staff_member},
    {"archive_staff_member", c::archive_staff_member},
    {"list_support_records", c::list_support_records},
    {"get_support_record", c::get_support_record},
    {"create_support_record", c::create_support_record},
    {"update_support_record", c::update_support_record},
    {"archive_support_record", c::archive_support_record},
    {"list_staff_options", c::list_staff_options},
    {"list_choice_options", c::list_choice_options},
    {"check_duplicate_support_record", c::check_duplicate_support_record},
    {"get_sample_data_status", c::get_sample_data_status},
    {"install_sample_data", c::install_sample_data},
    {"list_audit_logs", c::list_audit_logs},
    // The dialog commands, with the failure each answers when its task cannot be started.
    {"export_support_records_csv", c::export_support_records_csv, &failures::kCsvExport},
    {"create_backup", c::create_backup, &failures::kBackupCreate},
    {"inspect_backup", c::inspect_backup, &failures::kBackupDialogPath},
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
  return entry != nullptr && entry->dialog();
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

CommandOutcome run_command_guarded(Application& app, std::string_view name, const nlohmann::json& args,
                                   CommandOutcome (*run)(CommandCall&)) {
  try {
    CommandCall call(app, name, args);
    return run(call);
  } catch (...) {
    // A fault inside a command must not take the process down; the page sees a failure
    // and the developer learns of it.
  }
  return fail(logged_error(app, failures::kCommand, name));
}

CommandOutcome dialog_task_failure(const Application& app, std::string_view name) {
  const CommandEntry* entry = find_command(name);
  const bool dialog = entry != nullptr && entry->dialog();
  return fail(logged_error(app, dialog ? *entry->task_start_failure : failures::kCommand, name));
}

}  // namespace tv
