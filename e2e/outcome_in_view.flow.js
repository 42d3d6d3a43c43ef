// Every action's own outcome where the eye is, in Chromium against the test host, at
// 960x720 and 800x600: one table of actions, each pressed after an earlier success in
// the same view left an older box standing (a CSV export cancelled after an export, a
// record with errors after a record saved, a backup made after a restore, an empty
// password change after the automatic lock's save), or failing as the world makes it
// fail (a list or status read answered with the back end's failure, also the status
// read after a backup made or restored, the operator's clear against a back end whose
// lock-state view cannot be read or whose reply is lost, and lost with the read of the
// lock state after it failing too, before a record is saved; the operator's choice whose
// reply is lost after the back end made it). The box the page's
// table of outcome boxes (src/shared/outcome_boxes.js) names for the action is the one
// shown, wholly inside the window and above a form's save bar (inside the part of a
// dialog shown, for a dialog's own error), and the pressed button stays in view with it
// where both fit; the focus is on something the person can see. A read that succeeds,
// pressed from the keyboard, shows no box and leaves the window where it was.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { use_app, viewport } from "./harness.js";
import { fail_replies, lose_replies, next_frames, settle, track_requests } from "./held_replies.js";
import {
  answer_dialogs,
  fill_record_form,
  fresh_home,
  must_invoke,
  nav_button,
  open_from_settings,
  page_today,
  record_input,
  set_up_home,
  texts_of,
  user_input,
  wait_for_dialog,
  wait_for_no_dialog,
  wait_for_text,
  wait_for_title,
  wait_for_view,
} from "./steps.js";
import { OUTCOME_BOXES, outcome_boxes } from "../src/shared/outcome_boxes.js";

const app = use_app();

const SIZES = [viewport, { width: 800, height: 600 }];

let folder;
let tracker;
const ids = { staff: 0, other_staff: 0, user: 0 };
let today = "";
let backup_file = "";

// The press of the button of `action` in the view: as a person does, the window goes
// down to it first (Playwright's click scrolls it into view), then the page is let
// settle with its replies.
async function press(page, action) {
  await page.locator(`main [data-action="${action}"]`).click();
  await settle(page, tracker);
}

// Where the outcome of `action` stands: the first of its boxes in the open dialog, else
// in the page, its name, its box, the part of the window it must stand in (`frame_top`
// to `free`: the window above a save bar, or the part of the dialog shown), and the
// pressed button's box; null without any of its boxes.
function outcome_facts(page, action) {
  return page.evaluate(
    ([selectors, pressed]) => {
      const layers = document.querySelectorAll(".modal");
      const dialog = layers.length > 0 ? layers[layers.length - 1] : null;
      const in_dialog = dialog ? selectors.map((css) => dialog.querySelector(css)).find(Boolean) : null;
      const box = in_dialog ?? selectors.map((css) => document.querySelector(`main ${css}, body > #app > div > ${css}`)).find(Boolean);
      if (!box) return null;
      let frame_top = 0;
      let free = window.innerHeight;
      if (in_dialog) {
        frame_top = dialog.getBoundingClientRect().top + dialog.clientTop;
        free = frame_top + dialog.clientHeight;
      } else {
        const bar = document.querySelector(".form-actions");
        if (bar) free = Math.min(window.innerHeight, bar.getBoundingClientRect().top);
      }
      const rect = box.getBoundingClientRect();
      const button = (in_dialog ? dialog : document).querySelector(`${in_dialog ? "" : "main "}[data-action="${pressed}"]`);
      const control = button && !button.closest(".form-actions") ? button.getBoundingClientRect() : null;
      const active = document.activeElement;
      const focus = active && active !== document.body ? active.getBoundingClientRect() : null;
      return {
        name: box.getAttribute("data-outcome"),
        text: box.textContent.trim(),
        top: rect.top,
        bottom: rect.bottom,
        in_dialog: Boolean(in_dialog),
        frame_top,
        free,
        scrolled: Math.round(in_dialog ? dialog.scrollTop : window.scrollY),
        control: control ? { top: control.top, bottom: control.bottom } : null,
        focus: focus
          ? {
              top: focus.top,
              bottom: focus.bottom,
              on: active.getAttribute("data-action") ?? active.getAttribute("data-outcome") ?? active.localName,
            }
          : null,
      };
    },
    [outcome_boxes(action), action],
  );
}

// The failures the back end answers for a read it could not make (its database busy
// past the wait, damaged or moved), by command.
const READ_FAILURES = Object.freeze({
  list_support_records: {
    code: "RECORD_SAVE_FAILED",
    message: "保存できませんでした。入力内容は残っています。もう一度保存してください。繰り返し失敗する場合は、アプリの管理担当者へご相談ください。",
  },
  list_users: {
    code: "USER_SAVE_FAILED",
    message: "保存できませんでした。入力内容は残っています。もう一度保存してください。繰り返し失敗する場合は、アプリの管理担当者へご相談ください。",
  },
  list_staff_members: {
    code: "STAFF_SAVE_FAILED",
    message: "保存できませんでした。入力内容は残っています。もう一度保存してください。繰り返し失敗する場合は、アプリの管理担当者へご相談ください。",
  },
  list_audit_logs: {
    code: "AUDIT_READ_FAILED",
    message: "操作履歴を表示できませんでした。アプリを再起動してください。繰り返し失敗する場合は、アプリの管理担当者へご相談ください。",
  },
  get_backup_status: {
    code: "BACKUP_DATABASE_FAILED",
    message: "バックアップを作成できませんでした。保存先と空き容量を確認してください。",
  },
  get_sample_data_status: {
    code: "SAMPLE_DATA_FAILED",
    message: "サンプルデータを追加できませんでした。アプリの管理担当者へご相談ください。",
  },
  get_auth_state: {
    code: "SECURITY_SETTING_FAILED",
    message: "パスワード設定を確認できませんでした。アプリを再起動してください。繰り返し失敗する場合は、アプリの管理担当者へご相談ください。",
  },
});

// The ways back to the host's own replies, of the failures a case made.
let stop_failing = [];

// Answers every `command` of the page with its read failure until the case ends.
async function fail_reads_of(page, command) {
  stop_failing.push(await fail_replies(page, command, READ_FAILURES[command]));
}

// Reloads the page with every `command` failing, so that the bulk load's read of it
// fails, and lets it settle.
async function reload_failing(page, command) {
  await fail_reads_of(page, command);
  await page.reload();
  await wait_for_text(page, ".operator-status strong", "職員A");
  await settle(page, tracker);
}

// Ends the failures the case made.
async function end_failures() {
  for (const stop of stop_failing) await stop();
  stop_failing = [];
}

// Runs `sql` on the application's database, as another program would.
function database_sql(sql) {
  execFileSync("sqlite3", [path.join(app.data_dir, "torva_nelis_quamo.sqlite3"), sql]);
}

// The security settings made unreadable (the password time stored as a BLOB), so that
// every lock-state view fails; and read again.
const break_settings = () => database_sql("UPDATE security_settings SET value = X'00' WHERE key = 'password_updated_at'");
const repair_settings = () =>
  database_sql("UPDATE security_settings SET value = '2026-01-05 09:00:00' WHERE key = 'password_updated_at'");

// Opens the operator dialog from the header.
async function open_operator_dialog(page) {
  await page.locator('.operator-status [data-action="open-operator-dialog"]').click();
  await wait_for_dialog(page, "operator");
}

// Presses the dialog's button of `action`, and lets the page settle.
async function press_in_dialog(page, action) {
  await page.locator(`.modal [data-action="${action}"]`).click();
  await settle(page, tracker);
}

// The case of a read pressed in its view (`open` shows it) that fails, `command`
// answering with its failure, after the same press succeeded.
function read_failing_after_success({ action, command, open, ...rest }) {
  return {
    ...rest,
    action,
    start: async (page) => {
      await open(page);
      await settle(page, tracker);
      await press(page, action);
    },
    act: async (page) => {
      await fail_reads_of(page, command);
      await press(page, action);
    },
  };
}

// The case of a list whose read by the bulk load of a reloaded page failed (every read
// of `command` failing), opened with `open`, and whose reload `action` fails again.
function list_reload_failing_again({ action, command, box, open, ...rest }) {
  return {
    ...rest,
    action,
    box,
    start: async (page) => {
      await reload_failing(page, command);
      await open(page);
      await page.locator(`[data-outcome="${box}"]`).waitFor();
    },
    act: (page) => press(page, action),
  };
}

// The failed status read after a backup made or restored is told too, in the view's
// error box, though the action's own outcome is what stands in view.
async function status_read_failure_told(page) {
  assert.match((await texts_of(page, '[data-outcome="backup-error"]')).join(""), /保存先と空き容量を確認してください。$/);
}

// What the back end answers `command` with, asked straight at the host: the page's own
// calls of it may be failing by the case's making.
async function held_by_back_end(command, args = {}) {
  const { status, body } = await app.post(`/invoke/${command}`, args);
  assert.equal(status, 200);
  assert.equal(body.ok, true, `${command} failed: ${JSON.stringify(body.error)}`);
  return body.value;
}

// The last backup time the backup view shows is the one the back end holds, which is the
// creation's own time: never "none" beside a backup just made.
async function last_backup_shown_is_the_back_ends(page) {
  const held = (await held_by_back_end("get_backup_status")).lastBackupAt;
  assert.notEqual(held, "");
  assert.equal(await last_backup_shown(page), held);
}

// After a backup made, its status read failing: the failure is told, and the time shown
// is the new backup's, which the back end holds.
async function backup_made_status_read_failure_told(page) {
  await status_read_failure_told(page);
  await last_backup_shown_is_the_back_ends(page);
}

// The last backup time the backup view shows.
function last_backup_shown(page) {
  return page.evaluate(() => {
    const term = [...document.querySelectorAll("main dt")].find((element) => element.textContent.trim() === "最終バックアップ日時");
    return term?.nextElementSibling?.textContent.trim() ?? null;
  });
}

// Closes the open dialog by its cancel button.
async function cancel_dialog(page) {
  await page.locator('.modal [data-action="close-dialog"]').click();
  await wait_for_no_dialog(page);
}

// A record date of the past that no earlier save used, so that no double-entry question
// stands between a save and its outcome.
let past_days = 0;
function unused_past_date() {
  past_days += 1;
  return `2025-03-${String(past_days).padStart(2, "0")}`;
}

// Saves a new record through the record form, as a person does after the operator was
// shown; resolves with its record date.
async function save_record_through_form(page) {
  const date = unused_past_date();
  await nav_button(page, "新規記録").click();
  await wait_for_title(page, "支援記録登録");
  await fill_record_form(page, record_input(ids.user, ids.staff, date, { workContent: `解除後の記録 ${date}` }));
  await press(page, "save-record-new");
  return date;
}

// The support records of `date`, as the back end holds them.
function records_of(date) {
  return held_by_back_end("list_support_records", { filters: { month: null, recordDate: date, userId: null, attendanceCode: null } });
}

// The newest audit entry of a support record.
async function newest_record_entry() {
  const entries = await held_by_back_end("list_audit_logs", {
    filters: { startDate: null, endDate: null, actorStaffId: null, entityType: "support_record", action: null, userId: null, keyword: null },
  });
  return entries[0];
}

// The case of a clear of the operator whose reply is lost (the request reaching the back
// end first, which clears, when `reached`) and whose read of the lock state after it
// fails too: what the clear did is unknown, so the header keeps the member it showed,
// with the failure told; the record saved next is audited under the member shown, or,
// where the back end holds nobody, refused and told.
function clear_lost_with_read_failing({ reached, ...rest }) {
  return {
    ...rest,
    action: "clear-operator",
    box: "operator-choice-error",
    text: /^操作職員を選択してくださいアプリ本体と通信できませんでした。アプリを再起動してください。$/,
    start: async (page) => {
      await nav_button(page, "ホーム").click();
      await wait_for_view(page, "ホーム");
      await open_operator_dialog(page);
    },
    act: async (page) => {
      stop_failing.push(await lose_replies(page, "clear_current_operator", { reached }));
      await fail_reads_of(page, "get_auth_state");
      await press_in_dialog(page, "clear-operator");
    },
    then: async (page) => {
      assert.deepEqual(await texts_of(page, ".operator-status strong"), ["職員A"]);
      assert.equal(await page.locator('.modal [data-action="clear-operator"]').count(), 1, "選択を解除 is gone");
      const held = (await held_by_back_end("get_auth_state")).currentOperator;
      assert.equal(held?.staffId ?? null, reached ? null : ids.staff);
      await cancel_dialog(page);
      const date = await save_record_through_form(page);
      assert.deepEqual(await texts_of(page, ".operator-status strong"), ["職員A"]);
      if (reached) {
        await wait_for_text(page, '[data-outcome="record-errors"] li', "重要な操作の前に、現在の操作職員を選択してください。");
        assert.deepEqual(await records_of(date), []);
      } else {
        await wait_for_text(page, ".toast", "支援記録を保存しました。");
        assert.equal((await records_of(date)).length, 1);
        assert.equal((await newest_record_entry()).actorStaffNameSnapshot, "職員A");
      }
    },
    end: () => fresh_home(app, tracker, ids.staff, "職員A"),
  };
}

// The actions, each after an earlier success in its view, or failing: `start` opens the
// view and makes the earlier success, `act` presses the action, `box` is its outcome box
// by the page's table, `text` what it shows; `then` checks what else the outcome left,
// and `end` puts away what the case left open.
const CASES = [
  {
    name: "a CSV export cancelled after an export",
    action: "export-csv",
    box: "csv-count",
    text: /CSV出力をキャンセルしました。/,
    start: async (page) => {
      await nav_button(page, "CSV出力").click();
      await wait_for_title(page, "CSV出力");
      await settle(page, tracker);
      await answer_dialogs(app, [{ path: path.join(folder, `${Date.now()}.csv`) }]);
      await press(page, "export-csv");
      await wait_for_text(page, ".toast", "CSVを出力しました。");
    },
    act: async (page) => {
      await answer_dialogs(app, [null]);
      await press(page, "export-csv");
    },
  },
  {
    name: "a record with errors after a record saved",
    action: "save-record-new",
    box: "record-errors",
    text: /利用者を選択してください。/,
    start: async (page) => {
      await nav_button(page, "新規記録").click();
      await wait_for_title(page, "支援記録登録");
      await fill_record_form(page, record_input(ids.user, ids.staff, today, { workContent: `作業 ${Date.now()}` }));
      await press(page, "save-record-new");
      await wait_for_text(page, ".toast", "支援記録を保存しました。");
    },
    act: (page) => press(page, "save-record-new"),
    // The next Tab goes on to the save bar's next button; the list stays where it is.
    tab_keeps_box: true,
  },
  {
    name: "a backup made after a restore",
    action: "create-backup",
    box: "backup-message",
    text: /^バックアップを作成しました。/,
    start: async (page) => {
      const file = path.join(folder, `restore-${Date.now()}.tvb`);
      await answer_dialogs(app, [{ path: file }]);
      await must_invoke(app, "create_backup");
      await open_from_settings(page, "バックアップと復元");
      await settle(page, tracker);
      await answer_dialogs(app, [{ path: file }]);
      await press(page, "inspect-backup");
      await wait_for_dialog(page, "restore-backup");
      await page.locator('.modal [data-action="confirm-restore-backup"]').click();
      await wait_for_text(page, ".toast", "バックアップからデータを復元しました。内容を反映するため、アプリを再起動してください。");
      await settle(page, tracker);
    },
    act: async (page) => {
      await answer_dialogs(app, [{ path: path.join(folder, `made-${Date.now()}.tvb`) }]);
      await press(page, "create-backup");
    },
  },
  {
    name: "a backup made whose status read after it fails",
    action: "create-backup",
    box: "backup-message",
    text: /^バックアップを作成しました。ファイル名: status-failing-/,
    // The view shows an older backup's time, read before.
    start: async (page) => {
      database_sql("UPDATE app_settings SET value = '2025-01-05 09:00:00' WHERE key = 'last_backup_at'");
      await open_from_settings(page, "バックアップと復元");
      await press(page, "refresh-backup-status");
      await wait_for_text(page, "main dd", "2025-01-05 09:00:00");
    },
    act: async (page) => {
      await fail_reads_of(page, "get_backup_status");
      await answer_dialogs(app, [{ path: path.join(folder, `status-failing-${Date.now()}.tvb`) }]);
      await press(page, "create-backup");
    },
    then: backup_made_status_read_failure_told,
  },
  {
    name: "a backup made with no status read ever answered, its status read after it failing",
    action: "create-backup",
    box: "backup-message",
    text: /^バックアップを作成しました。ファイル名: never-read-/,
    start: async (page) => {
      await reload_failing(page, "get_backup_status");
      await open_from_settings(page, "バックアップと復元");
      await settle(page, tracker);
    },
    act: async (page) => {
      await answer_dialogs(app, [{ path: path.join(folder, `never-read-${Date.now()}.tvb`) }]);
      await press(page, "create-backup");
    },
    then: backup_made_status_read_failure_told,
  },
  {
    name: "a restore whose status read after it fails",
    action: "confirm-restore-backup",
    box: "notice",
    text: /^バックアップからデータを復元しました。内容を反映するため、アプリを再起動してください。$/,
    start: async (page) => {
      backup_file = path.join(folder, `to-restore-${Date.now()}.tvb`);
      await answer_dialogs(app, [{ path: backup_file }]);
      await must_invoke(app, "create_backup");
      await open_from_settings(page, "バックアップと復元");
      await settle(page, tracker);
    },
    act: async (page) => {
      await answer_dialogs(app, [{ path: backup_file }]);
      await press(page, "inspect-backup");
      await wait_for_dialog(page, "restore-backup");
      await fail_reads_of(page, "get_backup_status");
      await page.locator('.modal [data-action="confirm-restore-backup"]').click();
      await settle(page, tracker);
    },
    // The time read before was the replaced data's: none is shown until a read succeeds.
    then: async (page) => {
      await status_read_failure_told(page);
      assert.equal(await last_backup_shown(page), "");
    },
  },
  {
    name: "a restore after a backup made",
    action: "confirm-restore-backup",
    box: "notice",
    text: /^バックアップからデータを復元しました。内容を反映するため、アプリを再起動してください。$/,
    start: async (page) => {
      await open_from_settings(page, "バックアップと復元");
      await settle(page, tracker);
      backup_file = path.join(folder, `before-${Date.now()}.tvb`);
      await answer_dialogs(app, [{ path: backup_file }]);
      await press(page, "create-backup");
      await wait_for_text(page, '[data-outcome="backup-message"]', `バックアップを作成しました。ファイル名: ${path.basename(backup_file)}`);
    },
    act: async (page) => {
      await answer_dialogs(app, [{ path: backup_file }]);
      await press(page, "inspect-backup");
      await wait_for_dialog(page, "restore-backup");
      await page.locator('.modal [data-action="confirm-restore-backup"]').press("Enter");
      await settle(page, tracker);
    },
  },
  {
    name: "the automatic lock's save after another",
    action: "save-auto-lock",
    box: "auth-message",
    text: /^自動ロック時間を保存しました。$/,
    start: async (page) => {
      await open_from_settings(page, "パスワードと自動ロック");
      await press(page, "save-auto-lock");
      await wait_for_text(page, "main .mock-status strong", "自動ロック時間を保存しました。");
    },
    act: (page) => press(page, "save-auto-lock"),
  },
  {
    name: "an empty password change after the automatic lock's save",
    action: "save-password-change",
    box: "password-change-errors",
    text: /現在のパスワードを入力してください。/,
    start: async (page) => {
      await open_from_settings(page, "パスワードと自動ロック");
      await press(page, "save-auto-lock");
      await wait_for_text(page, "main .mock-status strong", "自動ロック時間を保存しました。");
    },
    act: (page) => press(page, "save-password-change"),
  },
  read_failing_after_success({
    name: "a record search that fails after one that succeeded",
    action: "search-records",
    command: "list_support_records",
    box: "records-error",
    text: /^支援記録一覧を表示できませんでした保存できませんでした。/,
    open: async (page) => {
      await nav_button(page, "記録一覧").click();
      await wait_for_title(page, "支援記録一覧");
    },
    // The rows read before stay under the error box.
    then: async (page) => assert.ok((await page.locator("main tbody tr").count()) > 0, "the earlier rows are gone"),
  }),
  {
    name: "a reload of the record list that fails again",
    action: "refresh-records",
    box: "records-error",
    text: /^支援記録一覧を表示できませんでした保存できませんでした。/,
    start: async (page) => {
      await nav_button(page, "記録一覧").click();
      await wait_for_title(page, "支援記録一覧");
      await fail_reads_of(page, "list_support_records");
      await press(page, "search-records");
      await page.locator('[data-outcome="records-error"]').waitFor();
    },
    act: (page) => press(page, "refresh-records"),
  },
  list_reload_failing_again({
    name: "a reload of the user list that fails again",
    action: "refresh-users",
    command: "list_users",
    box: "users-error",
    text: /^利用者一覧を表示できませんでした保存できませんでした。/,
    open: async (page) => {
      await nav_button(page, "利用者一覧").click();
      await wait_for_title(page, "利用者一覧");
    },
  }),
  list_reload_failing_again({
    name: "a reload of the staff list that fails again",
    action: "refresh-staff-members",
    command: "list_staff_members",
    box: "staff-list-error",
    text: /^職員一覧を表示できませんでした保存できませんでした。/,
    open: (page) => open_from_settings(page, "職員管理"),
  }),
  read_failing_after_success({
    name: "an audit search that fails after one that succeeded",
    action: "search-audit",
    command: "list_audit_logs",
    box: "audit-error",
    text: /^操作履歴を表示できませんでした操作履歴を表示できませんでした。/,
    open: (page) => open_from_settings(page, "操作履歴"),
  }),
  read_failing_after_success({
    name: "a status check of the sample data that fails after one that succeeded",
    action: "refresh-sample-status",
    command: "get_sample_data_status",
    box: "sample-error",
    text: /^サンプルデータを確認できませんでしたサンプルデータを追加できませんでした。/,
    open: (page) => open_from_settings(page, "試作用メニュー"),
  }),
  {
    name: "a choice of nobody in the operator dialog",
    action: "confirm-operator",
    box: "operator-choice-error",
    text: /^操作職員を選択してください操作職員を選択してください。$/,
    start: async (page) => {
      await nav_button(page, "ホーム").click();
      await wait_for_view(page, "ホーム");
      await open_operator_dialog(page);
      await page.selectOption('[data-operator-select="true"]', "");
    },
    act: (page) => press_in_dialog(page, "confirm-operator"),
    then: async (page) => {
      const focused = await page.evaluate(() => document.activeElement?.getAttribute("data-action"));
      assert.equal(focused, "confirm-operator", "the focus left 選択する");
    },
    end: (page) => cancel_dialog(page),
  },
  {
    name: "a clear of the operator whose lock-state view fails",
    action: "clear-operator",
    box: "operator-choice-error",
    text: /^操作職員を選択してくださいパスワード設定を確認できませんでした。/,
    start: async (page) => {
      await nav_button(page, "ホーム").click();
      await wait_for_view(page, "ホーム");
      await open_operator_dialog(page);
    },
    act: async (page) => {
      break_settings();
      try {
        await press_in_dialog(page, "clear-operator");
      } finally {
        repair_settings();
      }
    },
    // The page and the back end agree: no operator, and no change is recorded under the
    // member who was cleared; the older word of the operator is gone from the toast.
    then: async (page) => {
      assert.deepEqual(await texts_of(page, ".operator-status strong"), ["未選択"]);
      assert.deepEqual(await texts_of(page, ".toast"), []);
      assert.equal((await must_invoke(app, "get_auth_state")).currentOperator, null);
      const refused = await app.invoke("create_user", { input: user_input({ displayName: "解除後の利用者" }) });
      assert.equal(refused.error?.code, "OPERATOR_REQUIRED", JSON.stringify(refused));
    },
    end: async (page) => {
      await cancel_dialog(page);
      await fresh_home(app, tracker, ids.staff, "職員A");
    },
  },
  {
    name: "a clear of the operator whose reply is lost before the back end cleared",
    action: "clear-operator",
    box: "operator-choice-error",
    text: /パスワード設定を確認できませんでした。$/,
    start: async (page) => {
      await nav_button(page, "ホーム").click();
      await wait_for_view(page, "ホーム");
      await open_operator_dialog(page);
    },
    act: async (page) => {
      stop_failing.push(
        await fail_replies(page, "clear_current_operator", { code: "AUTH_STATE_FAILED", message: "パスワード設定を確認できませんでした。" }),
      );
      await press_in_dialog(page, "clear-operator");
    },
    // The page shows the member the back end still holds, and 選択を解除 to try again.
    then: async (page) => {
      assert.deepEqual(await texts_of(page, ".operator-status strong"), ["職員A"]);
      assert.equal((await must_invoke(app, "get_auth_state")).currentOperator?.staffId, ids.staff);
      assert.equal(await page.locator('.modal [data-action="clear-operator"]').count(), 1);
    },
    end: (page) => cancel_dialog(page),
  },
  {
    name: "a choice of the operator whose reply is lost after the back end made it",
    action: "confirm-operator",
    box: "operator-choice-error",
    text: /^操作職員を選択してくださいアプリ本体と通信できませんでした。アプリを再起動してください。$/,
    start: async (page) => {
      await nav_button(page, "ホーム").click();
      await wait_for_view(page, "ホーム");
      await open_operator_dialog(page);
      await page.selectOption('[data-operator-select="true"]', String(ids.other_staff));
    },
    act: async (page) => {
      stop_failing.push(await lose_replies(page, "set_current_operator", { reached: true }));
      await press_in_dialog(page, "confirm-operator");
    },
    // The header shows the member the back end now records changes under.
    then: async (page) => {
      assert.equal((await held_by_back_end("get_auth_state")).currentOperator?.staffId, ids.other_staff);
      assert.deepEqual(await texts_of(page, ".operator-status strong"), ["職員B"]);
    },
    end: async (page) => {
      await cancel_dialog(page);
      await fresh_home(app, tracker, ids.staff, "職員A");
    },
  },
  clear_lost_with_read_failing({
    name: "a clear of the operator lost on its way, its lock-state read failing too, then a record saved",
    reached: false,
  }),
  clear_lost_with_read_failing({
    name: "a clear of the operator lost after the back end cleared, its lock-state read failing too, then a record saved",
    reached: true,
  }),
];

describe("every action's own outcome in view", () => {
  before(async () => {
    folder = await mkdtemp(path.join(tmpdir(), "torvanelis-outcome-"));
    const staff = await set_up_home(app, ["職員A", "職員B"]);
    ids.staff = staff[0].id;
    ids.other_staff = staff[1].id;
    ids.user = (await must_invoke(app, "create_user", { input: user_input({ displayName: "利用者A" }) })).id;
    today = await page_today(app.page);
    await must_invoke(app, "create_support_record", { input: record_input(ids.user, ids.staff, today) });
    tracker = track_requests(app.page);
    await app.page.reload();
    await wait_for_text(app.page, ".operator-status strong", "職員A");
    await settle(app.page, tracker);
  });

  after(async () => {
    await app.page.setViewportSize(viewport);
    if (folder) await rm(folder, { recursive: true, force: true });
  });

  for (const size of SIZES) {
    for (const one of CASES) {
      test(`${one.name}, at ${size.width}x${size.height}: its own box whole above the save bar`, async () => {
        const { page } = app;
        await page.setViewportSize(size);
        assert.ok(OUTCOME_BOXES[one.action].boxes.includes(one.box), `${one.action} names no ${one.box}`);
        try {
          await one.start(page);
          await one.act(page);
          // The outcome is drawn, and brought into view, in the drawing that shows its text.
          await page.waitForFunction(
            ([css, pattern]) => new RegExp(pattern).test(document.querySelector(css)?.textContent ?? ""),
            [`[data-outcome="${one.box}"]`, one.text.source],
          );
          await next_frames(page);
          const facts = await outcome_facts(page, one.action);
          assert.ok(facts, `${one.action}: none of its boxes stands`);
          assert.equal(facts.name, one.box, `${one.action} showed ${facts.name}: ${facts.text}`);
          assert.match(facts.text, one.text);
          const where = JSON.stringify(facts);
          const in_frame = (rect) => rect.top >= facts.frame_top - 1 && rect.bottom <= facts.free + 1;
          assert.ok(in_frame(facts), `${one.action}: the box is not whole in view ${where}`);
          // The focus stays on something the person can see: the pressed button, or the
          // box where the two did not both fit.
          assert.ok(facts.focus, `${one.action}: the focus is on nothing ${where}`);
          const sight = facts.in_dialog ? facts : { frame_top: 0, free: size.height };
          assert.ok(
            facts.focus.top >= sight.frame_top - 1 && facts.focus.bottom <= sight.free + 1,
            `${one.action}: the focus is out of sight ${where}`,
          );
          const room = facts.free - facts.frame_top;
          const both_fit =
            facts.control && Math.max(facts.bottom, facts.control.bottom) - Math.min(facts.top, facts.control.top) <= room;
          if (both_fit) assert.ok(in_frame(facts.control), `${one.action}: the pressed button went out of view ${where}`);
          if (one.then) await one.then(page);
          if (one.tab_keeps_box) {
            await page.keyboard.press("Tab");
            await next_frames(page);
            const tabbed = await outcome_facts(page, one.action);
            assert.ok(tabbed.top >= -1 && tabbed.bottom <= tabbed.free + 1, `${one.action}: a Tab took the box out of view ${JSON.stringify(tabbed)}`);
          }
        } finally {
          await end_failures();
        }
        if (one.end) await one.end(page);
      });
    }
  }

  // Reads that succeed, pressed from the keyboard with the window scrolled so that the
  // button stands low in it: no box is shown, and the window stays where it was, the
  // focus on the button.
  const QUIET_READS = [
    { name: "a record search", action: "search-records", open: (page) => nav_button(page, "記録一覧").click(), title: "支援記録一覧" },
    { name: "an audit search", action: "search-audit", open: (page) => open_from_settings(page, "操作履歴"), title: "操作履歴" },
    {
      name: "a status check of the sample data",
      action: "refresh-sample-status",
      open: (page) => open_from_settings(page, "試作用メニュー"),
      title: "試作用メニュー",
    },
  ];

  for (const size of SIZES) {
    for (const read of QUIET_READS) {
      test(`${read.name} that succeeds, at ${size.width}x${size.height}: the window stays where it was`, async () => {
        const { page } = app;
        await page.setViewportSize(size);
        await read.open(page);
        await wait_for_title(page, read.title);
        await settle(page, tracker);
        // The button near the window's bottom edge, focused without scrolling.
        const before = await page.evaluate((action) => {
          const button = document.querySelector(`main [data-action="${action}"]`);
          const rect = button.getBoundingClientRect();
          window.scrollBy(0, rect.bottom - window.innerHeight + 10);
          button.focus({ preventScroll: true });
          return Math.round(window.scrollY);
        }, read.action);
        await page.keyboard.press("Enter");
        await settle(page, tracker);
        await next_frames(page);
        const after = await page.evaluate((selectors) => ({
          scrolled: Math.round(window.scrollY),
          focus: document.activeElement?.getAttribute("data-action") ?? null,
          boxes: selectors.filter((css) => document.querySelector(`main ${css}`)),
        }), outcome_boxes(read.action));
        assert.deepEqual(after, { scrolled: before, focus: read.action, boxes: [] });
      });
    }
  }

  test("left no page errors", () => {
    assert.deepEqual(app.page_errors, []);
  });
});
