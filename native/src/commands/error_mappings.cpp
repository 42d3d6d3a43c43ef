// The family mappings (see error_mappings.h). Each is one switch over every case of its
// family, without a default, so that a case added to a family and left out here is named
// by the compiler. A database failure leaves the switch and is answered after it, which
// also covers a value outside the enum.
#include "commands/error_mappings.h"

#include <cerrno>

#include "commands/error_messages.h"

namespace tv {
namespace {

using namespace messages;

// A case answered with its fixed message and not logged.
CommandError fixed(std::string_view code, std::string_view message) {
  return {std::string(code), std::string(message)};
}

// The invalid-input case: the family's input code with the carried text, not logged.
template <class Error>
CommandError carried(std::string_view code, const Error& error) {
  return {std::string(code), error.message};
}

// True when the failure is a lack of space: a full disk or quota met by the backup code
// itself or by SQLite.
bool lack_of_space(const BackupError& error) {
  switch (error.kind) {
    case BackupErrorKind::Io: return error.io == std::errc::no_space_on_device || error.io.value() == EDQUOT;
    case BackupErrorKind::Database: return error.database.no_space;
    case BackupErrorKind::Invalid: break;
  }
  return false;
}

// The one message of a backup use's database and file failures. The inspection copies
// the chosen file into the data folder and migrates that copy before it judges it, so a
// lack of space, or any failure met on that copy of its own, is no fault of the file:
// told as the restore that cannot go on, never as a file that is no backup, which the
// person might then throw away. A failure reading the chosen file itself is the file's.
std::string_view backup_failure_message(BackupUse use, const BackupError& error) {
  switch (use) {
    case BackupUse::Restore: return kBackupRestoreFailed;
    case BackupUse::Inspect: return lack_of_space(error) || error.own_copy ? kBackupRestoreFailed : kBackupNotValid;
    case BackupUse::Create: break;
  }
  return kBackupCreateFailed;
}

}  // namespace

CommandError map_user_error(const Application& app, const UserError& error, std::string_view operation) {
  switch (error.kind) {
    case UserErrorKind::Invalid: return carried("USER_INPUT_INVALID", error);
    case UserErrorKind::NotFound: return fixed("USER_NOT_FOUND", kUserNotFound);
    case UserErrorKind::Database: break;
  }
  return logged_error(app, "USER_SAVE_FAILED", kSaveFailed, operation);
}

CommandError map_audit_error(const Application& app, const AuditError& error, std::string_view operation) {
  switch (error.kind) {
    case AuditErrorKind::Invalid: return carried("AUDIT_FILTER_INVALID", error);
    case AuditErrorKind::NotFound: return fixed("AUDIT_NOT_FOUND", kAuditNotFound);
    case AuditErrorKind::Database: break;
  }
  return logged_error(app, "AUDIT_READ_FAILED", kAuditReadFailed, operation);
}

CommandError map_staff_error(const Application& app, const StaffError& error, std::string_view operation) {
  switch (error.kind) {
    case StaffErrorKind::Invalid: return carried("STAFF_INPUT_INVALID", error);
    case StaffErrorKind::NotFound: return fixed("STAFF_NOT_FOUND", kStaffNotFound);
    case StaffErrorKind::Database: break;
  }
  return logged_error(app, "STAFF_SAVE_FAILED", kSaveFailed, operation);
}

// No record operation runs out of memory on its own; should one, it is a save failure.
CommandError map_record_error(const Application& app, const RecordError& error, std::string_view operation) {
  switch (error.kind) {
    case RecordErrorKind::Invalid: return carried("RECORD_INPUT_INVALID", error);
    case RecordErrorKind::NotFound: return fixed("RECORD_NOT_FOUND", kRecordNotFound);
    case RecordErrorKind::Stale: return fixed("RECORD_STALE", kRecordStale);
    case RecordErrorKind::Database:
    case RecordErrorKind::OutOfMemory: break;
  }
  return logged_error(app, "RECORD_SAVE_FAILED", kSaveFailed, operation);
}

// The CSV count and export never produce NotFound or Stale; should one arrive, it is
// treated like a database failure, and so is a cell too large for the memory.
CommandError map_csv_error(const Application& app, const RecordError& error, std::string_view operation) {
  switch (error.kind) {
    case RecordErrorKind::Invalid: return carried("CSV_CONDITION_INVALID", error);
    case RecordErrorKind::Database:
    case RecordErrorKind::NotFound:
    case RecordErrorKind::Stale:
    case RecordErrorKind::OutOfMemory: break;
  }
  return logged_error(app, failures::kCsvExport, operation);
}

// The sample data never produces NotFound or Stale either; all failures but an invalid
// input are one.
CommandError map_sample_data_error(const Application& app, const RecordError& error, std::string_view operation) {
  switch (error.kind) {
    case RecordErrorKind::Invalid: return carried("SAMPLE_DATA_INVALID", error);
    case RecordErrorKind::Database:
    case RecordErrorKind::NotFound:
    case RecordErrorKind::Stale:
    case RecordErrorKind::OutOfMemory: break;
  }
  return logged_error(app, "SAMPLE_DATA_FAILED", kSampleDataFailed, operation);
}

CommandError map_security_error(const Application& app, const SecurityError& error, std::string_view operation) {
  switch (error.kind) {
    case SecurityErrorKind::Invalid: return carried("PASSWORD_INPUT_INVALID", error);
    case SecurityErrorKind::NotConfigured: return fixed("PASSWORD_NOT_CONFIGURED", kPasswordNotConfigured);
    case SecurityErrorKind::AlreadyConfigured: return fixed("PASSWORD_ALREADY_CONFIGURED", kPasswordAlreadyConfigured);
    case SecurityErrorKind::WrongPassword: return fixed("PASSWORD_INVALID", kPasswordInvalid);
    case SecurityErrorKind::Database: break;
  }
  return logged_error(app, "SECURITY_SETTING_FAILED", kSecuritySettingFailed, operation);
}

CommandError map_backup_error(const Application& app, const BackupError& error, std::string_view operation,
                              BackupUse use) {
  const std::string_view message = backup_failure_message(use, error);
  switch (error.kind) {
    case BackupErrorKind::Invalid: return carried("BACKUP_INVALID", error);
    case BackupErrorKind::Io: return logged_error(app, "BACKUP_IO_FAILED", message, operation);
    case BackupErrorKind::Database: break;
  }
  return logged_error(app, "BACKUP_DATABASE_FAILED", message, operation);
}

CommandError make_backup_dialog_path_error(const Application& app, std::string_view operation) {
  return logged_error(app, failures::kBackupDialogPath, operation);
}

}  // namespace tv
