// The screens shown before the page is unlocked: the start-up screen while the lock
// state is being read, the password setup screen while no password exists, and the
// unlock screen with its lock-out display. Each is the content of the reduced frame.
import { escape_html, invalid_marks, render_button, render_error_block, render_field } from "../core/html.js";

const FORGOTTEN_PASSWORD_TEXT =
  '<p class="subtext">パスワードを忘れた場合、現在のデータを保持したまま解除する機能はありません。</p>';

// The start-up screen.
export function render_startup_screen() {
  return '<section class="auth-panel"><h2 id="screen-title">起動準備中です</h2><p class="subtext">アプリの状態を確認しています。</p></section>';
}

// A password input bound to the lock-state field `field`, showing `value` again; marked
// as failing, described by the screen's error, while `error` (the outcome box) stands.
function password_input(field, value, autocomplete, { disabled = false, error = null, auth = null } = {}) {
  const invalid = error && auth?.errorMessage ? invalid_marks(error, [auth.errorMessage], [field], field) : "";
  return `<input type="password" data-auth-field="${field}" autocomplete="${autocomplete}" value="${escape_html(value)}"${invalid}${disabled ? " disabled" : ""}>`;
}

// The password setup screen of the first start.
export function render_password_setup_screen(state) {
  const { auth } = state;
  const error = auth.errorMessage ? render_error_block("パスワードを確認してください", auth.errorMessage, { outcome: "setup-error" }) : "";
  return [
    '<section class="auth-panel">',
    '<h2 id="screen-title">最初にパスワードを設定してください</h2>',
    '<p class="subtext">パスワードはアプリ画面を開くための保護で、データベースやバックアップの暗号化ではありません。</p>',
    '<div class="warning-box" role="note"><strong>初回の注意</strong><span>データベース暗号化とバックアップ暗号化は未実装です。個人情報を扱う場合は、WindowsログインパスワードとBitLockerまたはデバイス暗号化を確認してください。法定記録、請求、制度判断を代替するものではありません。</span></div>',
    error,
    '<form class="form-grid auth-form" data-form="password-setup">',
    render_field(
      "パスワード",
      password_input("setupPassword", auth.setupPassword, "new-password", { error: "setup-error", auth }),
      true,
      "8文字以上128文字以内です。前後の空白もそのまま扱います。",
    ),
    render_field("パスワード（確認）", password_input("setupConfirmation", auth.setupConfirmation, "new-password", { error: "setup-error", auth }), true),
    "</form>",
    '<div class="button-row">',
    render_button("primary-button", auth.checking ? "設定中" : "内容を確認しました", 'data-action="setup-password"', auth.checking),
    "</div>",
    FORGOTTEN_PASSWORD_TEXT,
    "</section>",
  ].join("");
}

// The label of the unlock button: the seconds left of a lock-out, the running check, or
// the plain call to unlock.
function unlock_button_label(auth) {
  if (auth.waitSeconds > 0) return `${auth.waitSeconds}秒後に再入力できます`;
  return auth.checking ? "確認中" : "ロックを解除する";
}

// Gives the first password field of the setup or unlock screen in `root` the focus
// while nothing a person types into or presses has it (the screen just shown at the
// first start, after a manual or an idle lock, a lock-out just ended while the focus
// waited on the heading, a failed attempt whose button was disabled while it ran), so
// the person types at once.
export function focus_first_password_field(root) {
  const doc = root.ownerDocument;
  const focused = doc.activeElement;
  const on_nothing = !focused || focused === doc.body || focused.id === "screen-title" || focused.disabled;
  if (!on_nothing) return;
  const field = root.querySelector("main [data-auth-field]:not([disabled])");
  if (field) field.focus();
}

// The unlock screen. While a lock-out lasts the field and the button are disabled.
export function render_unlock_screen(state) {
  const { auth } = state;
  const waiting = auth.waitSeconds > 0;
  const reason = auth.lockReason
    ? `<div class="mock-status" role="status"><strong>${escape_html(auth.lockReason)}</strong></div>`
    : "";
  const error = auth.errorMessage ? render_error_block("解除できませんでした", auth.errorMessage, { outcome: "unlock-error" }) : "";
  return [
    '<section class="auth-panel">',
    '<h2 id="screen-title">パスワードを入力してください</h2>',
    '<p class="subtext">アプリを開くには、設定済みのパスワードが必要です。</p>',
    reason,
    error,
    '<form class="form-grid auth-form" data-form="unlock">',
    render_field("パスワード", password_input("unlockPassword", auth.unlockPassword, "current-password", { disabled: waiting, error: "unlock-error", auth }), true),
    "</form>",
    '<div class="button-row">',
    render_button("primary-button", unlock_button_label(auth), 'data-action="unlock-app"', auth.checking || waiting),
    "</div>",
    FORGOTTEN_PASSWORD_TEXT,
    "</section>",
  ].join("");
}
