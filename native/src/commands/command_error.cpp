// The error replies and the family mappings (see command_error.h).
#include "commands/command_error.h"

#include <array>

#include "commands/application.h"
#include "commands/developer_log.h"

namespace tv {
namespace {

using namespace messages;

// How one family answers its cases other than `Database` and `Invalid`.
struct OtherCase {
  std::string_view code;
  std::string_view message;
  bool logged;
};

// What a mapping answers: the database code and message (always logged), the input code
// (carried text, never logged), and every other case by its index in the family's enum.
struct FamilyMapping {
  std::string_view database_code;
  std::string_view database_message;
  std::string_view invalid_code;
  std::array<OtherCase, 3> others;  // indexed from the first case after Invalid
};

template <class Error>
CommandError apply(const Application& app, const FamilyMapping& mapping, const Error& error,
                   std::string_view operation) {
  using Kind = typename Error::Kind;
  if (error.kind == Kind::Database) {
    return logged_error(app, mapping.database_code, mapping.database_message, operation);
  }
  if (error.kind == Kind::Invalid) return {std::string(mapping.invalid_code), error.message};
  // Every family declares Database and Invalid first; the other cases follow in order.
  const auto index = static_cast<std::size_t>(error.kind) - 2;
  const OtherCase& other = mapping.others.at(index);
  if (other.logged) return logged_error(app, other.code, other.message, operation);
  return {std::string(other.code), std::string(other.message)};
}

}  // namespace

nlohmann::ordered_json serialize_command_error(const CommandError& error) {
  nlohmann::ordered_json json;
  json["code"] = error.code;
  json["message"] = error.message;
  return json;
}

std::string command_error_to_invoke_error(const CommandError& error) {
  try {
    return serialize_command_error(error).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const std::exception& e) {
    return nlohmann::json(std::string(e.what())).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
}

std::string async_command_error_to_invoke_error(const CommandError& error) {
  return command_error_to_invoke_error(error);
}

CommandError logged_error(const Application& app, std::string_view code, std::string_view message,
                          std::string_view operation) {
  write_developer_log(app, code, operation);
  return {std::string(code), std::string(message)};
}

CommandError map_user_error(const Application& app, const UserError& error, std::string_view operation) {
  static const FamilyMapping mapping{"USER_SAVE_FAILED", kSaveFailed, "USER_INPUT_INVALID",
                                     {{{"USER_NOT_FOUND", kUserNotFound, false}}}};
  return apply(app, mapping, error, operation);
}

CommandError map_audit_error(const Application& app, const AuditError& error, std::string_view operation) {
  static const FamilyMapping mapping{"AUDIT_READ_FAILED", kAuditReadFailed, "AUDIT_FILTER_INVALID",
                                     {{{"AUDIT_NOT_FOUND", kAuditNotFound, false}}}};
  return apply(app, mapping, error, operation);
}

CommandError map_staff_error(const Application& app, const StaffError& error, std::string_view operation) {
  static const FamilyMapping mapping{"STAFF_SAVE_FAILED", kSaveFailed, "STAFF_INPUT_INVALID",
                                     {{{"STAFF_NOT_FOUND", kStaffNotFound, false}}}};
  return apply(app, mapping, error, operation);
}

CommandError map_record_error(const Application& app, const RecordError& error, std::string_view operation) {
  static const FamilyMapping mapping{
      "RECORD_SAVE_FAILED", kSaveFailed, "RECORD_INPUT_INVALID",
      {{{"RECORD_NOT_FOUND", kRecordNotFound, false}, {"RECORD_STALE", kRecordStale, false}}}};
  return apply(app, mapping, error, operation);
}

// The CSV and sample-data operations never produce NotFound or Stale; should one arrive,
// it is treated like a database failure.
CommandError map_csv_error(const Application& app, const RecordError& error, std::string_view operation) {
  static const FamilyMapping mapping{
      "CSV_EXPORT_FAILED", kCsvExportFailed, "CSV_CONDITION_INVALID",
      {{{"CSV_EXPORT_FAILED", kCsvExportFailed, true}, {"CSV_EXPORT_FAILED", kCsvExportFailed, true}}}};
  return apply(app, mapping, error, operation);
}

CommandError map_sample_data_error(const Application& app, const RecordError& error, std::string_view operation) {
  static const FamilyMapping mapping{
      "SAMPLE_DATA_FAILED", kSampleDataFailed, "SAMPLE_DATA_INVALID",
      {{{"SAMPLE_DATA_FAILED", kSampleDataFailed, true}, {"SAMPLE_DATA_FAILED", kSampleDataFailed, true}}}};
  return apply(app, mapping, error, operation);
}

CommandError map_security_error(const Application& app, const SecurityError& error, std::string_view operation) {
  static const FamilyMapping mapping{"SECURITY_SETTING_FAILED", kSecuritySettingFailed, "PASSWORD_INPUT_INVALID",
                                     {{{"PASSWORD_NOT_CONFIGURED", kPasswordNotConfigured, false},
                                      {"PASSWORD_ALREADY_CONFIGURED", kPasswordAlreadyConfigured, false},
                                      {"PASSWORD_INVALID", kPasswordInvalid, false}}}};
  return apply(app, mapping, error, operation);
}

CommandError map_backup_error(const Application& app, const BackupError& error, std::string_view operation) {
  // Database and file failures share one message, chosen by the command that failed.
  std::string_view message = kBackupCreateFailed;
  if (operation == "restore_backup") message = kBackupRestoreFailed;
  if (operation == "inspect_backup") message = kBackupNotValid;
  switch (error.kind) {
    case BackupError::Kind::Database: return logged_error(app, "BACKUP_DATABASE_FAILED", message, operation);
    case BackupError::Kind::Io: return logged_error(app, "BACKUP_IO_FAILED", message, operation);
    case BackupError::Kind::Invalid: break;
  }
  return {"BACKUP_INVALID", error.message};
}

CommandError make_backup_dialog_path_error(const Application& app, std::string_view operation) {
  return logged_error(app, "BACKUP_DIALOG_PATH_FAILED", kBackupDialogPathFailed, operation);
}

}  // namespace tv
