// The password and automatic lock settings view: what the application protects and what
// it does not, the choice of the idle minutes after which the page locks itself, and the
// password change. The password rules and the stored setting are the back end's; the
// page checks only that the change form is filled in and that the confirmation matches.
import { apply_auth_state_view } from "../core/lock_state.js";
import { clear_password_change } from "../state/auth_state.js";
import { commands } from "../core/bridge.js";
import { guarded } from "../core/busy.js";
import { error_message_of } from "../shared/error_text.js";
import { provide_actions, provide_view } from "../core/registries.js";
import { make_password_change_form } from "../state/form_factories.js";
import {
  escape_html,
  invalid_marks,
  render_button,
  render_error_block,
  render_error_list,
  render_fact,
  render_field,
} from "../core/html.js";
import { restart_auto_lock_timer } from "../core/idle_timer.js";
import { load_audit_logs } from "../core/loaders.js";
import { page } from "../core/page.js";
import { outcome_boxes, outcome_mark } from "../shared/outcome_boxes.js";
import { render_app } from "../core/render.js";
import { form_held, sent_from, tell_outcome } from "../state/outcomes.js";
import { lock_mark, locked_since } from "../state/wanted_replies.js";
import { refresh_app_info } from "../screens/startup.js";

// The idle minutes the select offers, in its order; 0 means no automatic lock.
const AUTO_LOCK_CHOICES = Object.freeze([5, 10, 15, 30, 60, 0]);

// The page's failures of the change form, every rule run, in the fixed order. The
// passwords are taken as typed: no trimming and no length rule here.
export function check_password_change_form(form) {
  const errors = [];
  if (form.currentPassword === "") errors.push("現在のパスワードを入力してください。");
  if (form.newPassword === "") errors.push("新しいパスワードを入力してください。");
  if (form.newPassword !== form.newPasswordConfirmation) errors.push("確認用パスワードが一致しません。");
  return errors;
}

// "パスワードを変更する": checks the form, then sends it as typed. After a change the
// form it was sent from is emptied, shown or not, and the application information and the audit list are read again,
// one after the other; after a failure the typed passwords stay. The outcome is never
// dropped: it goes to the view while the form it was sent from is still shown, else to
// the toast (a lock empties the form, so after a lock it is the toast). A lock-state
// reply is copied only while no lock came in between: the back end was locked after it.
const submit_password_change = guarded("password-change", async () => {
  const state = page.state;
  const { auth } = state;
  auth.changeErrors = check_password_change_form(auth.changeForm);
  if (auth.changeErrors.length > 0) {
    render_app({ reveal: outcome_boxes("save-password-change") });
    return;
  }
  auth.changing = true;
  auth.errorMessage = "";
  auth.message = "";
  render_app();
  const origin = sent_from(state, auth.changeForm);
  const mark = lock_mark();
  let view = null;
  try {
    view = await commands.change_password({
      currentPassword: auth.changeForm.currentPassword,
      newPassword: auth.changeForm.newPassword,
      newPasswordConfirmation: auth.changeForm.newPasswordConfirmation,
    });
  } catch (failure) {
    tell_outcome(state, origin, error_message_of(failure), (text) => {
      auth.changeErrors = [text];
    }, { current: auth.changeForm, unlock_empties: true });
  }
  if (view !== null) {
    if (!locked_since(mark)) apply_auth_state_view(view);
    tell_outcome(state, origin, "パスワードを変更しました。", (text) => {
      auth.message = text;
    }, { current: auth.changeForm, unlock_empties: true });
    // The old password no longer opens the page: the form it was typed into is emptied
    // wherever the person is now, so no stale password waits in it for the next press.
    if (form_held(origin, auth.changeForm)) {
      auth.changeForm = make_password_change_form();
      auth.changeErrors = [];
    }
    await refresh_app_info();
    await load_audit_logs();
  }
  auth.changing = false;
  render_app({ reveal: outcome_boxes("save-password-change") });
});

// "自動ロック時間を保存": stores the chosen minutes and restarts the idle timer with the
// stored value, then reads the audit list again. A failure keeps the chosen value in
// the page. The button has no busy look, so only the command itself is guarded: a
// click while the audit list is still being read saves again.
async function save_auto_lock_minutes() {
  if (await store_auto_lock_minutes()) await load_audit_logs();
}

// The guarded part of the save; resolves true when the minutes were stored. The
// outcome goes to the view while it is shown (a lock keeps it), else to the toast; the
// lock-state reply is copied only while no lock came in between.
const store_auto_lock_minutes = guarded("auto-lock", async () => {
  const state = page.state;
  const { auth } = state;
  auth.errorMessage = "";
  auth.message = "";
  render_app();
  const origin = sent_from(state);
  const mark = lock_mark();
  // The unlock empties the view's texts, so one that arrives while locked is the toast.
  const tell = (text, place) => tell_outcome(state, origin, text, place, { unlock_empties: true });
  let view = null;
  try {
    view = await commands.set_auto_lock_minutes(auth.autoLockMinutes);
  } catch (failure) {
    tell(error_message_of(failure), (text) => {
      auth.errorMessage = text;
    });
  }
  if (view !== null) {
    if (!locked_since(mark)) {
      apply_auth_state_view(view);
      restart_auto_lock_timer();
    }
    tell("自動ロック時間を保存しました。", (text) => {
      auth.message = text;
    });
  }
  render_app({ reveal: outcome_boxes("save-auto-lock") });
  return view !== null;
});

// The panel of the current protection, with its two cautions.
function render_status_panel(auth) {
  const facts = [
    render_fact("パスワード保護", auth.passwordConfigured ? "有効" : "未設定"),
    render_fact("自動ロック", auth.autoLockMinutes === 0 ? "なし" : `${auth.autoLockMinutes}分`),
    render_fact("最終変更日時", auth.passwordUpdatedAt === "" ? "未記録" : auth.passwordUpdatedAt),
    render_fact("データベース暗号化", "未実装"),
    render_fact("バックアップ暗号化", "未実装"),
    render_fact("外部通信", "なし"),
  ];
  return [
    '<section class="panel">',
    '<div class="panel-header"><h3>現在のセキュリティ状態</h3><span class="sample-label">確認</span></div>',
    `<dl class="db-status-list">${facts.join("")}</dl>`,
    '<div class="warning-box" role="note"><strong>保護範囲</strong><span>このパスワードはアプリ画面をロックするものです。SQLiteデータベースやバックアップファイルの暗号化はありません。実在する個人情報を扱う場合は、WindowsのBitLockerまたはデバイス暗号化を有効にしてください。</span></div>',
    '<div class="warning-box" role="note"><strong>端末管理のお願い</strong><span>Windowsログインパスワードを設定し、共有PCでは職員ごとにWindowsアカウントを分けることを推奨します。CSVやバックアップを私物PC、個人クラウド、管理外USBへ保存しないでください。</span></div>',
    "</section>",
  ].join("");
}

// The panel of the idle minutes: the select, the caution for no automatic lock, save.
function render_auto_lock_panel(auth) {
  const options = AUTO_LOCK_CHOICES.map((minutes) => {
    const label = minutes === 0 ? "自動ロックしない" : `${minutes}分`;
    const selected = minutes === auth.autoLockMinutes ? " selected" : "";
    return `<option value="${minutes}"${selected}>${label}</option>`;
  }).join("");
  const select = `<select data-auth-field="autoLockMinutes">${options}</select>`;
  return [
    '<section class="panel">',
    '<div class="panel-header"><h3>自動ロック時間</h3></div>',
    '<form class="form-grid compact" data-form="auto-lock">',
    render_field("操作がないときにロックするまで", select, true, "初期値は15分です。"),
    "</form>",
    auth.autoLockMinutes === 0
      ? '<div class="warning-box" role="note"><strong>自動ロックなし</strong><span>席を離れるときは、画面上部の「ロックする」を押してください。</span></div>'
      : "",
    `<div class="button-row">${render_button("primary-button", "自動ロック時間を保存", 'data-action="save-auto-lock"')}</div>`,
    "</section>",
  ].join("");
}

// The error list above the change form, labelled by its heading.
export function render_password_change_errors(auth) {
  return render_error_list("パスワードを確認してください", auth.changeErrors, {
    outcome: "password-change-errors",
    heading_id: "password-change-error-title",
  });
}

// The fields each message of the page's checks of the change form concerns.
const CHANGE_MESSAGE_FIELDS = Object.freeze({
  "現在のパスワードを入力してください。": ["currentPassword"],
  "新しいパスワードを入力してください。": ["newPassword"],
  "確認用パスワードが一致しません。": ["newPasswordConfirmation"],
});

// One password input bound to the change-form field `key`, showing its value, marked as
// failing while the change's error list names it.
function password_input(key, autocomplete, value, errors) {
  const failing = invalid_marks("password-change-errors", errors, CHANGE_MESSAGE_FIELDS, key);
  return `<input type="password" data-auth-field="${key}" autocomplete="${autocomplete}" value="${escape_html(value)}"${failing}>`;
}

// The panel of the password change.
function render_change_panel(auth) {
  const form = auth.changeForm;
  return [
    '<section class="panel">',
    '<div class="panel-header"><h3>パスワード変更</h3></div>',
    render_password_change_errors(auth),
    '<form class="form-grid user-form" data-form="password-change">',
    render_field("現在のパスワード", password_input("currentPassword", "current-password", form.currentPassword, auth.changeErrors), true),
    render_field(
      "新しいパスワード",
      password_input("newPassword", "new-password", form.newPassword, auth.changeErrors),
      true,
      "8文字以上128文字以内です。前後の空白もそのまま扱います。",
    ),
    render_field(
      "新しいパスワード（確認）",
      password_input("newPasswordConfirmation", "new-password", form.newPasswordConfirmation, auth.changeErrors),
      true,
    ),
    "</form>",
    '<div class="button-row">',
    render_button(
      "primary-button",
      auth.changing ? "変更中" : "パスワードを変更する",
      'data-action="save-password-change"',
      auth.changing,
    ),
    render_button("plain-button", "入力を消す", 'data-action="clear-password-change"'),
    "</div>",
    "</section>",
  ].join("");
}

// The security view.
export function render_security_view(state) {
  const { auth } = state;
  return [
    '<h2 id="screen-title">パスワードと自動ロック</h2>',
    '<p class="subtext">アプリ画面を開くためのパスワードと、操作がないときの自動ロック時間を管理します。</p>',
    `<div class="button-row top-actions">${render_button("secondary-button", "管理・設定へ戻る", 'data-nav="settings"')}</div>`,
    auth.message ? `<div class="mock-status" role="status"${outcome_mark("auth-message")}><strong>${escape_html(auth.message)}</strong></div>` : "",
    auth.errorMessage ? render_error_block("パスワード設定を確認してください", auth.errorMessage, { outcome: "auth-error" }) : "",
    render_status_panel(auth),
    render_auto_lock_panel(auth),
    render_change_panel(auth),
  ].join("");
}

provide_view("security", render_security_view);
provide_actions({
  "save-auto-lock": () => save_auto_lock_minutes(),
  "save-password-change": () => submit_password_change(),
  "clear-password-change": () => {
    clear_password_change(page.state);
    render_app();
  },
});
