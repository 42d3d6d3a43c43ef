// The command table (command_table.h) and the dispatcher (dispatch.h).
#include "commands/dispatch.h"
#include "commands/dispatch_internal.h"
#include "commands/command_table.h"

#include <algorithm>
#include <array>

#include "commands/commands.h"
#include "commands/developer_log.h"

namespace tv {

namespace {

namespace c = commands;

using enum ArgumentKind;
using Gate = CommandGate;

// Each row: the name, the named arguments in the order the body reads them, the gate the
// body applies, the body; a dialog command adds the failure answered when its task
// cannot be started.
constexpr auto kCommandTable = std::to_array<CommandEntry>({
    {"get_app_info", {}, Gate::None, c::get_app_info},
    {"get_database_status", {}, Gate::Unlocked, c::get_database_status},
    {"get_auth_state", {}, Gate::None, c::get_auth_state},
    {"setup_password", {{"input", PasswordSetupInput}}, Gate::None, c::setup_password},
    {"unlock_app", {{"password", Text}}, Gate::None, c::unlock_app},
    {"lock_app", {}, Gate::None, c::lock_app},
    {"set_current_operator", {{"staffId", Integer}}, Gate::Unlocked, c::set_current_operator},
    {"clear_current_operator", {}, Gate::Unlocked, c::clear_current_operator},
    {"get_current_operator", {}, Gate::Unlocked, c::get_current_operator},
    {"change_password", {{"input", PasswordChangeInput}}, Gate::Operator, c::change_password},
    {"set_auto_lock_minutes", {{"minutes", Integer}}, Gate::Operator, c::set_auto_lock_minutes},
    {"get_audit_log", {{"id", Integer}}, Gate::Unlocked, c::get_audit_log},
    {"count_support_records_for_export", {{"filters", SupportRecordFilters}}, Gate::Unlocked,
     c::count_support_records_for_export},
    {"acknowledge_trial_notice", {}, Gate::Unlocked, c::acknowledge_trial_notice},
    {"get_backup_status", {}, Gate::Unlocked, c::get_backup_status},
    {"restore_backup", {{"token", Text}}, Gate::Operator, c::restore_backup},
    {"list_users", {}, Gate::Unlocked, c::list_users},
    {"get_user", {{"id", Integer}}, Gate::Unlocked, c::get_user},
    {"create_user", {{"input", UserInput}}, Gate::Operator, c::create_user},
    {"update_user", {{"id", Integer}, {"input", UserInput}}, Gate::Operator, c::update_user},
    {"archive_user", {{"id", Integer}, {"reason", Text}}, Gate::Operator, c::archive_user},
    {"list_staff_members", {}, Gate::Unlocked, c::list_staff_members},
    {"get_staff_member", {{"id", Integer}}, Gate::Unlocked, c::get_staff_member},
    {"create_staff_member", {{"input", StaffMemberInput}}, Gate::OptionalOperator, c::create_staff_member},
    {"create_initial_staff_member", {{"input", StaffMemberInput}}, Gate::Unlocked, c::create_initial_staff_member},
    {"update_staff_member", {{"id", Integer}, {"input", StaffMemberInput}}, Gate::OptionalOperator,
     c::update_staff_member},
    {"archive_staff_member", {{"id", Integer}, {"reason", Text}}, Gate::OptionalOperator, c::archive_staff_member},
    {"list_support_records", {{"filters", SupportRecordFilters}}, Gate::Unlocked, c::list_support_records},
    {"get_support_record", {{"id", Integer}}, Gate::Unlocked, c::get_support_record},
    {"create_support_record", {{"input", SupportRecordInput}}, Gate::Operator, c::create_support_record},
    {"update_support_record", {{"id", Integer}, {"input", SupportRecordInput}}, Gate::Operator,
     c::update_support_record},
    {"archive_support_record", {{"id", Integer}, {"reason", Text}}, Gate::Operator, c::archive_support_record},
    {"list_staff_options", {}, Gate::Unlocked, c::list_staff_options},
    {"list_choice_options", {{"category", Text}}, Gate::Unlocked, c::list_choice_options},
    {"check_duplicate_support_record", {{"input", SupportRecordInput}, {"excludeId", OptionalInteger}},
     Gate::Unlocked, c::check_duplicate_support_record},
    {"get_sample_data_status", {}, Gate::Unlocked, c::get_sample_data_status},
    {"install_sample_data", {}, Gate::Operator, c::install_sample_data},
    {"list_audit_logs", {{"filters", AuditLogFilters}}, Gate::Unlocked, c::list_audit_logs},
    // The dialog commands.
    {"export_support_records_csv", {{"filters", SupportRecordFilters}}, Gate::Unlocked,
     c::export_support_records_csv, &failures::kCsvExport},
    {"create_backup", {}, Gate::Operator, c::create_backup, &failures::kBackupCreate},
    {"inspect_backup", {}, Gate::Unlocked, c::inspect_backup, &failures::kBackupDialogPath},
});

constexpr bool names_are_unique() {
  for (std::size_t i = 0; i < kCommandTable.size(); ++i) {
    for (std::size_t j = i + 1; j < kCommandTable.size(); ++j) {
      if (kCommandTable[i].name == kCommandTable[j].name) return false;
    }
  }
  return true;
}
static_assert(names_are_unique(), "two rows of the command table have the same name");

// The shortest and the longest name in the table: a name of any other length is unknown
// without comparing.
constexpr std::size_t kShortestName =
    std::ranges::min(kCommandTable, {}, [](const CommandEntry& entry) { return entry.name.size(); }).name.size();
constexpr std::size_t kLongestName =
    std::ranges::max(kCommandTable, {}, [](const CommandEntry& entry) { return entry.name.size(); }).name.size();

const CommandEntry* find_command(std::string_view name) {
  if (name.size() < kShortestName || name.size() > kLongestName) return nullptr;
  for (const CommandEntry& entry : kCommandTable) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace

std::span<const CommandEntry> command_table() { return kCommandTable; }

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
