// The action table: what each `data-action` name of the markup does. An action either
// changes the state and draws in one step here, or starts the flow that owns it. Flows
// of the views are started by name through the extension points.
import { close_dialog, open_dialog } from "./dialogs.js";
import { FLOWS, run_flow } from "./extensions.js";
import { clear_audit_filters } from "./audit_part.js";
import { clear_password_change } from "./auth_state.js";
import { clear_csv_filters } from "./csv_part.js";
import { save_initial_staff } from "./initial_staff.js";
import {
  load_audit_logs,
  load_backup_status,
  load_database_status,
  load_sample_data_status,
  load_staff_members,
  load_support_records,
  load_users,
} from "./loaders.js";
import { lock_now } from "./lock.js";
import { leave_without_save, navigate_to } from "./navigation.js";
import {
  clear_operator_choice,
  confirm_operator_choice,
  open_operator_dialog_from_header,
  open_staff_management_from_operator,
} from "./operator.js";
import { page } from "./page.js";
import { render_app } from "./render.js";
import { acknowledge_setup_guide } from "./setup_guide.js";
import { submit_password_setup, submit_unlock } from "./unlock.js";
import {
  clear_record_filters,
  continue_after_saved_record,
  leave_saved_record,
  show_preview_record_errors,
} from "./records_part.js";
import { sample_data_installed, toggle_db_details } from "./settings_part.js";
import { enter_view } from "./wanted_replies.js";
import { acknowledge_usage_notice } from "./usage_notice.js";
import { close_window_without_save } from "./window_close.js";

// The messages of the preview buttons, which change no data.
const PREVIEW_ARCHIVE_TEXT = "無効にしました、という仮メッセージです。実際のデータは変更していません。";
const PREVIEW_FORCE_SAVE_TEXT = "それでも保存する、を選んだ想定です。実際には保存していません。";

// The open dialog's type.
function open_type(state) {
  return state.dialog.type;
}

// The setup guide's buttons: remember the guide was seen, close it, then go on.
function leave_setup_guide(then) {
  const state = page.state;
  acknowledge_setup_guide();
  close_dialog(state);
  then();
}

// "無効にする" of the archive dialog: the archive of its target, or for the preview a
// message only.
function confirm_archive() {
  const state = page.state;
  const dialog = state.dialog;
  if (dialog.type !== "archive") return;
  if (dialog.target === "user" && typeof dialog.userId === "number") {
    run_flow(FLOWS.confirm_user_archive, dialog.userId, state.archiveReason);
  } else if (dialog.target === "record" && typeof dialog.recordId === "number") {
    run_flow(FLOWS.confirm_record_archive, dialog.recordId, state.archiveReason);
  } else if (dialog.target === "staff" && typeof dialog.staffId === "number") {
    run_flow(FLOWS.confirm_staff_archive, dialog.staffId, state.archiveReason);
  } else {
    close_dialog(state);
    state.message = PREVIEW_ARCHIVE_TEXT;
    render_app();
  }
}

// "それでも保存する" of the duplicate and future-date dialogs: writes the pending save
// without further checks, or for the preview shows a message only.
function force_save_record() {
  const state = page.state;
  const type = open_type(state);
  if (type !== "duplicate" && type !== "future-date") return;
  const pending = state.dialog.pending ?? null;
  close_dialog(state);
  if (pending === null) {
    state.message = PREVIEW_FORCE_SAVE_TEXT;
    render_app();
    return;
  }
  render_app();
  run_flow(FLOWS.write_record_form, pending.mode, pending.input, pending.origin);
}

// Action name -> what it does.
export const ACTIONS = Object.freeze({
  "open-operator-dialog": () => open_operator_dialog_from_header(),
  "manual-lock": () => lock_now(""),
  "setup-password": () => submit_password_setup(),
  "unlock-app": () => submit_unlock(),
  "save-initial-staff": () => save_initial_staff(),
  "confirm-operator": () => confirm_operator_choice(),
  "clear-operator": () => clear_operator_choice(),
  "open-staff-management-from-operator": () => open_staff_management_from_operator(),
  "acknowledge-trial-notice": () => acknowledge_usage_notice(),
  "setup-guide-staff": () => leave_setup_guide(() => navigate_to("staff")),
  "setup-guide-user": () => leave_setup_guide(() => navigate_to("user-new")),
  "setup-guide-later": () => leave_setup_guide(() => render_app()),
  "close-dialog": () => {
    close_dialog(page.state);
    page.state.archiveReason = "";
    render_app();
  },
  "leave-without-save": () => leave_without_save(),
  "close-window-without-save": () => close_window_without_save(),
  "confirm-archive": () => confirm_archive(),
  "force-save-record": () => force_save_record(),
  "save-record-new": () => run_flow(FLOWS.save_record_form, "new"),
  "save-record-edit": () => run_flow(FLOWS.save_record_form, "edit"),
  "record-save-back-list": () => {
    leave_saved_record(page.state);
    enter_view(page.state, "records");
    load_support_records();
  },
  "record-save-continue": () => {
    page.state.dirty = false;
    continue_after_saved_record(page.state);
  },
  "show-errors": () => {
    const state = page.state;
    enter_view(state, "record-new");
    state.message = "";
    show_preview_record_errors(state);
  },
  "show-duplicate": () => {
    open_dialog(page.state, { type: "duplicate", candidates: [], pending: null });
    render_app();
  },
  "search-records": () => run_flow(FLOWS.search_support_records),
  "clear-record-filters": () => {
    clear_record_filters(page.state);
    load_support_records();
  },
  "refresh-records": () => load_support_records(),
  "save-user-new": () => run_flow(FLOWS.save_user_form, "new"),
  "save-user-edit": () => run_flow(FLOWS.save_user_form, "edit"),
  "refresh-users": () => load_users(),
  "save-staff-new": () => run_flow(FLOWS.save_staff_form, "new"),
  "save-staff-edit": () => run_flow(FLOWS.save_staff_form, "edit"),
  "refresh-staff-members": () => load_staff_members(),
  "refresh-csv-count": () => run_flow(FLOWS.count_csv_records),
  "export-csv": () => run_flow(FLOWS.export_csv_file),
  "clear-csv-filters": () => {
    clear_csv_filters(page.state);
    run_flow(FLOWS.count_csv_records);
  },
  "refresh-db-status": () => load_database_status(),
  "toggle-db-details": () => toggle_db_details(page.state),
  "save-auto-lock": () => run_flow(FLOWS.save_auto_lock_minutes),
  "save-password-change": () => run_flow(FLOWS.submit_password_change),
  "clear-password-change": () => clear_password_change(page.state),
  "refresh-backup-status": () => load_backup_status(),
  "create-backup": () => run_flow(FLOWS.request_backup_creation),
  "inspect-backup": () => run_flow(FLOWS.choose_backup_for_restore),
  "confirm-restore-backup": () => {
    const dialog = page.state.dialog;
    if (dialog.type === "restore-backup") run_flow(FLOWS.restore_chosen_backup, dialog.token);
  },
  "search-audit": () => run_flow(FLOWS.search_audit_logs),
  "clear-audit-filters": () => {
    clear_audit_filters(page.state);
    load_audit_logs();
  },
  "open-sample-data-confirm": () => {
    const state = page.state;
    if (sample_data_installed(state)) {
      state.message = "サンプルデータはすでに追加されています。";
    } else {
      open_dialog(state, { type: "sample-data" });
    }
    render_app();
  },
  "confirm-sample-data": () => run_flow(FLOWS.confirm_sample_data_install),
  "refresh-sample-status": () => load_sample_data_status(),
  "mark-dirty": () => {
    page.state.dirty = true;
    page.state.message = "未保存の入力がある状態にしました。メニューで別画面へ移動すると確認が表示されます。";
    render_app();
  },
});

// Carries out the action `name`; a name without an entry is a fault of the markup and
// throws, so a mistyped name cannot quietly do nothing.
export function run_action(name) {
  if (!Object.hasOwn(ACTIONS, name)) throw new Error(`unknown action: ${String(name)}`);
  ACTIONS[name]();
}
