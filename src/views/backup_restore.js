// The backup and restore view: the backup status, the creation of a backup file through
// the native save dialog, and the restore in three steps (the back end inspects the file
// chosen in the open dialog and remembers it under a one-time token, the page shows the
// file's facts for confirmation, the confirmation restores it). The page never touches
// a file itself. After a restore it reads everything it has loaded again, and the lock
// state too, since the back end drops a current operator whom the restored data does
// not know as an active staff member.
import { read_auth_state } from "../core/lock_state.js";
import { commands } from "../core/bridge.js";
import { guarded } from "../core/busy.js";
import { close_dialog_of_kind, open_dialog } from "../core/dialogs.js";
import { error_message_of } from "../shared/error_text.js";
import { provide_actions, provide_dialog, provide_view } from "../core/registries.js";
import { escape_html, render_button, render_error_block, render_fact } from "../core/html.js";
import { outcome_boxes, outcome_mark } from "../shared/outcome_boxes.js";
import { load_audit_logs, load_backup_status, load_every_list, read_with_ticket } from "../core/loaders.js";
import { page } from "../core/page.js";
import { render_app } from "../core/render.js";
import { sent_from, tell_outcome } from "../state/outcomes.js";
import { lock_mark, locked_since } from "../state/wanted_replies.js";
import { refresh_app_info } from "../screens/startup.js";

// Creating, inspecting and restoring share one busy guard: none of them starts while
// another runs, so a double click opens one native dialog.
const BACKUP_GUARD = "backup";

// The backup view's own places for an outcome: its status line and its error box.
function backup_status(text) {
  page.state.backup.message = text;
}
function backup_error(text) {
  page.state.backup.errorMessage = text;
}

// "バックアップを作成": the save dialog and the file are the back end's; the page tells
// the outcome (in the view while it is shown, else as the toast; never dropped) and,
// after a creation, reads the backup status and the audit list again. Until that read
// succeeds, the status shows the creation's own time, which the back end stored as the
// last backup time: a failed read leaves no older time, and no "none", under the success.
const request_backup_creation = guarded(BACKUP_GUARD, async () => {
  const state = page.state;
  const { backup } = state;
  backup.creating = true;
  backup.errorMessage = "";
  backup.message = "";
  render_app();
  const origin = sent_from(state);
  try {
    const result = await commands.create_backup();
    tell_outcome(state, origin, backup_created_text(result), backup_status);
    if (result?.status !== "cancelled") {
      backup.lastBackupAtSinceRead = typeof result?.createdAt === "string" ? result.createdAt : "";
      await Promise.all([load_backup_status(), load_audit_logs()]);
    }
  } catch (failure) {
    tell_outcome(state, origin, error_message_of(failure), backup_error, { unlock_empties: true });
  }
  backup.creating = false;
  render_app({ reveal: outcome_boxes("create-backup") });
});

// The status text after create_backup answered `result`.
function backup_created_text(result) {
  if (result?.status === "cancelled") return "バックアップ作成をキャンセルしました。";
  const file_name = result?.fileName;
  return typeof file_name === "string" && file_name !== ""
    ? `バックアップを作成しました。ファイル名: ${file_name}`
    : "バックアップを作成しました。";
}

// "バックアップファイルを選択": the back end opens the open dialog and inspects the chosen
// file; an inspected file is shown in the confirmation dialog with its token, unless
// the user moved on or the page was locked while the dialog was open.
const choose_backup_for_restore = guarded(BACKUP_GUARD, async () => {
  const state = page.state;
  const { backup } = state;
  backup.errorMessage = "";
  backup.message = "";
  render_app();
  const { wanted, reply: result, failure } = await read_with_ticket("backup-inspection", () => commands.inspect_backup(), {
    view: true,
  });
  if (!wanted) return;
  if (failure) {
    backup.errorMessage = error_message_of(failure.error);
  } else if (result?.status === "cancelled") {
    backup.message = "復元するバックアップの選択をキャンセルしました。";
  } else if (typeof result?.token !== "string" || result.token === "" || !result.info) {
    backup.errorMessage = "復元するバックアップをもう一度選択してください。";
  } else {
    open_dialog(state, { type: "restore-backup", token: result.token, info: result.info });
  }
  render_app({ reveal: outcome_boxes("inspect-backup") });
});

// Closes the confirmation dialog if it is still open (or under the close question); a
// dialog the user opened meanwhile stays.
function close_restore_dialog(state) {
  close_dialog_of_kind(state, "restore-backup");
}

// The notice after a restore, asking for a restart.
const RESTORED_TEXT = "バックアップからデータを復元しました。内容を反映するため、アプリを再起動してください。";

// "復元する": restores the inspected file. On success the page asks for a restart, names
// the safety copy, and reads every list, every status and the lock state again, side by
// side; the last backup time read before was the replaced data's, so none is shown until
// the status read succeeds. On failure the dialog closes with its token and nothing is
// read. The outcome is never dropped: the restart notice is the toast; the safety copy's
// name and a failure go to the view while it is still shown (a lock keeps it), else to
// the toast.
const restore_chosen_backup = guarded(BACKUP_GUARD, async (token) => {
  const state = page.state;
  const { backup } = state;
  backup.restoring = true;
  backup.errorMessage = "";
  backup.message = "";
  // The toast is where a restore tells itself: an older word there is not its outcome.
  state.message = "";
  render_app();
  const origin = sent_from(state);
  const mark = lock_mark();
  try {
    const result = await commands.restore_backup(token);
    close_restore_dialog(state);
    const safety_copy = `復元前の現在データを自動退避しました。ファイル名: ${result?.autoBackupFileName ?? ""}`;
    if (tell_outcome(state, origin, safety_copy, backup_status)) {
      state.dirty = false;
      state.message = RESTORED_TEXT;
    } else {
      state.message = `${RESTORED_TEXT} ${safety_copy}`;
    }
    backup.lastBackupAtSinceRead = "";
    const reads = [load_every_list(), refresh_app_info()];
    // After a lock the unlock reads the lock state; a read now would copy a stale one.
    // A failed read of it leaves the restore reported as the success it was.
    if (!locked_since(mark)) reads.push(read_auth_state());
    await Promise.all(reads);
  } catch (failure) {
    close_restore_dialog(state);
    tell_outcome(state, origin, error_message_of(failure), backup_error, { unlock_empties: true });
  }
  backup.restoring = false;
  render_app({ reveal: outcome_boxes("confirm-restore-backup") });
});

// The warning box with a bold title and a text.
function warning(title, text) {
  return `<div class="warning-box" role="note"><strong>${title}</strong><span>${text}</span></div>`;
}

// The last backup time shown: the status read's (its fallback where it has none), or,
// after a creation or a restore until a status read succeeds, what that left.
function shown_last_backup(backup) {
  if (backup.lastBackupAtSinceRead !== null) return backup.lastBackupAtSinceRead;
  const status = backup.status;
  return status && status.lastBackupAt ? status.lastBackupAt : "まだバックアップは作成されていません";
}

// The panel of the current status.
function render_status_panel(backup) {
  const status = backup.status;
  const last = shown_last_backup(backup);
  return [
    `<section class="panel"${outcome_mark("backup-status")}>`,
    `<div class="panel-header"><h3>現在の状態</h3><span class="sample-label">${backup.loading ? "確認中" : "手動バックアップ"}</span></div>`,
    '<dl class="db-status-list">',
    render_fact("データ保存場所", status ? status.databaseFolderLabel : "アプリ専用データフォルダ"),
    render_fact("最終バックアップ日時", last),
    render_fact("形式", ".tvb（トルバネル専用バックアップ）"),
    "</dl>",
    `<div class="button-row">${render_button("secondary-button", "状態を再確認", 'data-action="refresh-backup-status"', backup.loading)}</div>`,
    "</section>",
  ].join("");
}

// The backup view.
export function render_backup_view(state) {
  const { backup } = state;
  const busy = backup.creating || backup.restoring;
  return [
    '<h2 id="screen-title">バックアップと復元</h2>',
    '<p class="subtext">現在のSQLiteデータベース全体を、手動でバックアップ・復元する画面です。</p>',
    `<div class="button-row top-actions">${render_button("secondary-button", "管理・設定へ戻る", 'data-nav="settings"')}</div>`,
    warning(
      "バックアップの注意",
      "バックアップファイルには記録内容が含まれます。安全な場所へ保存し、USBメモリの紛失、共有フォルダや個人クラウドへの保存に注意してください。",
    ),
    warning(
      "暗号化されていません",
      "バックアップファイルは暗号化されていません。重要な入力の前後にバックアップし、定期的に復元できるか確認してください。",
    ),
    backup.errorMessage ? render_error_block("バックアップと復元を確認してください", backup.errorMessage, { outcome: "backup-error" }) : "",
    backup.message ? `<div class="mock-status" role="status"${outcome_mark("backup-message")}><strong>${escape_html(backup.message)}</strong></div>` : "",
    render_status_panel(backup),
    '<section class="panel">',
    '<div class="panel-header"><h3>バックアップを作成</h3></div>',
    "<p>保存先を選んで、現在のデータを退避します。成功した場合だけ最終バックアップ日時を更新します。</p>",
    `<div class="button-row">${render_button("primary-button", backup.creating ? "作成中" : "バックアップを作成", 'data-action="create-backup"', busy)}</div>`,
    "</section>",
    '<section class="panel">',
    '<div class="panel-header"><h3>バックアップから復元</h3></div>',
    "<p>復元前にファイルを検査し、現在のデータを自動退避してから置き換えます。復元後はアプリの再起動をおすすめします。</p>",
    `<div class="button-row">${render_button("secondary-button", backup.restoring ? "復元中" : "バックアップファイルを選択", 'data-action="inspect-backup"', busy)}</div>`,
    "</section>",
  ].join("");
}

// The file-name fact of the restore confirmation, across the dialog's width: the name
// may wrap where the line is too short, but never inside its extension (".tvb").
function render_file_name_fact(file_name) {
  const name = file_name === null || file_name === undefined ? "" : String(file_name);
  const dot = name.lastIndexOf(".");
  const [stem, extension] = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ""];
  const tail = extension ? `<span class="file-extension">${escape_html(extension)}</span>` : "";
  return `<div class="full-span"><dt>ファイル名</dt><dd>${escape_html(stem)}${tail}</dd></div>`;
}

// The body of the restore confirmation: what will happen, the inspected file's facts,
// cancel and restore.
export function render_restore_dialog_body(state) {
  const info = state.dialog.info ?? {};
  return [
    "<p>現在のデータを、選択したバックアップの内容に置き換えます。<br>復元前に現在のデータを自動退避します。</p>",
    '<dl class="db-status-list">',
    render_file_name_fact(info.fileName),
    render_fact("バックアップ作成日時", info.createdAt),
    render_fact("アプリバージョン", info.appVersion),
    render_fact("スキーマバージョン", info.schemaVersion),
    render_fact("利用者", `${info.userCount}件`),
    render_fact("支援記録", `${info.supportRecordCount}件`),
    render_fact("職員", `${info.staffCount}件`),
    render_fact("サンプルデータ", info.containsSampleData === true ? "含む" : "含まない"),
    "</dl>",
    '<div class="button-row end">',
    render_button("plain-button", "キャンセル", 'data-action="close-dialog"'),
    render_button("danger-button", "復元する", 'data-action="confirm-restore-backup"', state.backup.restoring),
    "</div>",
  ].join("");
}

provide_view("backup", render_backup_view);
provide_dialog("restore-backup", { title: "復元前の確認", body: render_restore_dialog_body });
provide_actions({
  "refresh-backup-status": async () => {
    await load_backup_status();
    render_app({ reveal: outcome_boxes("refresh-backup-status") });
  },
  "create-backup": () => request_backup_creation(),
  "inspect-backup": () => choose_backup_for_restore(),
  "confirm-restore-backup": () => {
    const { dialog } = page.state;
    return dialog.type === "restore-backup" ? restore_chosen_backup(dialog.token) : undefined;
  },
});
