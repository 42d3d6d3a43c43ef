// Commands of backups, restore and the sample data set.
#include "base/clock.h"
#include "commands/command_binding.h"
#include "commands/commands.h"
#include "maintenance/sample_data.h"
#include "store/database.h"

#include "maintenance/backup_creation.h"
#include "maintenance/backup_errors.h"
#include "maintenance/backup_format.h"
#include "maintenance/backup_inspection.h"
#include "maintenance/backup_restore.h"
#include "maintenance/backup_selection.h"
#include "maintenance/backup_status.h"
#include "commands/chosen_file.h"

namespace tv::commands {
namespace {

// The one file-type filter of the backup dialogs.
DialogFilter backup_filter() { return DialogFilter{std::string(kBackupFilterName), {std::string(kBackupExtension)}}; }

CommandOutcome get_backup_status(CommandCall& call, Unlocked) {
  auto status = read_backup_status(call.app());
  if (!status) return fail(map_backup_error(call.app(), status.error(), call.name(), BackupUse::Create));
  return reply(*status);
}

// Takes the pending selection out first, whatever follows, so each token serves one
// attempt. After a restore the operator stays only if the restored data still knows
// them as an active member of that id and name.
CommandOutcome restore_backup(CommandCall& call, const CurrentOperator& actor, const std::string& token) {
  PendingBackupSlot::Taken taken = pending_backup_selection().take();
  if (taken.broken) return fail({"BACKUP_RESTORE_FAILED", std::string(messages::kBackupRestoreFailed)});
  if (!taken.selection || taken.selection->token != token) {
    return fail({"BACKUP_SELECTION_NOT_FOUND", std::string(messages::kBackupSelectionNotFound)});
  }
  auto restored = restore_from_backup(call.app(), taken.selection->path, kAppVersion, actor);
  if (!restored) return fail(map_backup_error(call.app(), restored.error(), call.name(), BackupUse::Restore));
  if (!restored->operator_kept) {
    // A broken lock state refuses every later gate anyway; the restore stays reported.
    (void)call.auth().with([&](AuthFields& fields) {
      if (fields.current_operator && fields.current_operator->staff_id == actor.staff_id) {
        fields.current_operator.reset();
      }
    });
  }
  return reply(restored->result);
}

// Runs on a worker of its own: the gate first, then the save dialog, then the gate
// again. No lock and no connection is held while the dialog is open.
CommandOutcome create_backup(CommandCall& call, const CurrentOperator& actor) {
  if (!initialize_database(call.app())) {
    return fail(logged_error(call.app(), failures::kBackupCreate, "create_backup_init"));
  }
  auto folder = call.app().data_folder_paths();
  if (!folder) return fail(failures::kBackupCreate.error());
  auto default_name = read_default_backup_file_name(folder->files);
  if (!default_name) return fail(failures::kBackupCreate.error());

  const DialogAnswer answer = call.app().dialogs().save_file(backup_filter(), *default_name);
  // The app may have been locked, or the operator cleared, while the dialog was open:
  // then nothing is written. The entry still names the operator who asked for it.
  TV_GATE(require_operator(call.auth()));
  if (answer.kind == DialogAnswer::Kind::Dismissed) {
    return reply(BackupCreateResult{"cancelled", std::nullopt, std::nullopt});
  }
  const auto path = dialog_answer_path(answer);
  if (!path) return fail(make_backup_dialog_path_error(call.app(), "create_backup_path"));
  // A backup never lands inside the data folder: where the file its extension rule makes
  // of the path lands (its links followed) is refused there, Invalid, before any copy.
  auto written = create_backup_with_audit(call.app(), *path, kAppVersion, actor);
  if (!written) return fail(map_backup_error(call.app(), written.error(), call.name(), BackupUse::Create));
  return reply(BackupCreateResult{"created", written->file_name, written->created_at});
}

// Runs on a worker of its own: the gate first, then the open dialog. Only a file that
// passed its inspection is remembered; every failure leaves an earlier selection as it
// was.
CommandOutcome inspect_backup(CommandCall& call, Unlocked) {
  const DialogAnswer answer = call.app().dialogs().open_file(backup_filter());
  if (answer.kind == DialogAnswer::Kind::Dismissed) {
    return reply(BackupInspectResult{"cancelled", std::nullopt, std::nullopt});
  }
  const auto path = dialog_answer_path(answer);
  if (!path) return fail(make_backup_dialog_path_error(call.app(), "inspect_backup_path"));
  auto info = inspect_backup_file(call.app(), *path);
  if (!info) return fail(map_backup_error(call.app(), info.error(), call.name(), BackupUse::Inspect));
  std::string token = make_backup_token(clock_now());
  // A broken slot stores nothing; the reply is the same, and the restore will say so.
  (void)pending_backup_selection().replace(PendingBackupSelection{token, *path, *info});
  return reply(BackupInspectResult{"selected", std::move(token), std::move(*info)});
}

// Reads the status on a connection of its own, closed before the reply.
CommandOutcome get_sample_data_status(CommandCall& call, Unlocked) {
  return answer_result(call, with_database(call.app(), read_sample_data_status), map_sample_data_error);
}

CommandOutcome install_sample_data(CommandCall& call, const CurrentOperator& actor) {
  return answer_result(call, install_sample_set(call.app(), actor, kAppVersion), map_sample_data_error);
}

constexpr CommandEntry kRows[] = {
    {"get_backup_status", {}, body<get_backup_status>},
    {"restore_backup", {"token"}, body<restore_backup>},
    {"get_sample_data_status", {}, body<get_sample_data_status>},
    {"install_sample_data", {}, body<install_sample_data>},
    // The dialog commands.
    {"create_backup", {}, body<create_backup>, &failures::kBackupCreate},
    {"inspect_backup", {}, body<inspect_backup>, &failures::kBackupDialogPath},
};

}  // namespace

std::span<const CommandEntry> maintenance_commands() { return kRows; }

}  // namespace tv::commands
