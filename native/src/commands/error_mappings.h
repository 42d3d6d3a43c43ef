// The mappings that turn each error family of the record store and the maintenance
// services into a command's failure reply. Database and file failures are also recorded
// in the developer log; their technical detail never leaves the back end.
#pragma once

#include <string_view>

#include "commands/command_error.h"
#include "maintenance/backup_errors.h"
#include "maintenance/security_errors.h"
#include "store/errors.h"

namespace tv {

class Application;

// The family mappings. `operation` is the command name (or the step name) written to the
// developer log with the failure's code.
CommandError map_user_error(const Application& app, const UserError& error, std::string_view operation);
CommandError map_audit_error(const Application& app, const AuditError& error, std::string_view operation);
CommandError map_staff_error(const Application& app, const StaffError& error, std::string_view operation);
CommandError map_record_error(const Application& app, const RecordError& error, std::string_view operation);
CommandError map_csv_error(const Application& app, const RecordError& error, std::string_view operation);
CommandError map_sample_data_error(const Application& app, const RecordError& error, std::string_view operation);
CommandError map_security_error(const Application& app, const SecurityError& error, std::string_view operation);

// What a backup command was doing when it failed: it gives the message of a database or
// file failure. Reading the backup status counts as creating, whose screen it serves.
enum class BackupUse { Create, Restore, Inspect };

// A database or file failure answers the message of `use` (at the inspection, a lack of
// space, or a failure of the inspection's own copy, answers the restore's: the chosen file
// is not to blame); an invalid backup its own text.
CommandError map_backup_error(const Application& app, const BackupError& error, std::string_view operation,
                              BackupUse use);

// "BACKUP_DIALOG_PATH_FAILED", recorded in the developer log with `operation`.
CommandError make_backup_dialog_path_error(const Application& app, std::string_view operation);

}  // namespace tv
