// The bodies of the dialogs the page core opens itself: the operator choice, the usage
// notice, the setup guide, the unsaved-input warning, and the archive confirmation that
// the archive buttons of every list open. Each takes the page state and returns the
// markup under the dialog's heading, its button row last.
import { escape_html, render_button, render_error_block, render_field, render_textarea } from "../core/html.js";

// A right-aligned button row.
function button_row(buttons) {
  return `<div class="button-row end">${buttons.join("")}</div>`;
}

// The operator choice: the active staff members, the current choice selected, the
// error of the last attempt, a way to staff management, and cancel / clear / choose.
export function render_operator_dialog_body(state) {
  const { auth } = state;
  const staff_options = state.staff
    .map((member) => {
      const selected = member.id === auth.operatorSelectId ? " selected" : "";
      return `<option value="${escape_html(member.id)}"${selected}>${escape_html(member.displayName)}</option>`;
    })
    .join("");
  const select = `<select data-operator-select="true"><option value="">選択してください</option>${staff_options}</select>`;
  const error = auth.operatorError ? render_error_block("操作職員を選択してください", auth.operatorError) : "";
  const buttons = [render_button("plain-button", "キャンセル", 'data-action="close-dialog"')];
  if (auth.currentOperator) {
    buttons.push(render_button("secondary-button", "選択を解除", 'data-action="clear-operator"'));
  }
  buttons.push(render_button("primary-button", "選択する", 'data-action="confirm-operator"'));
  return [
    "<p>登録、変更、無効化などの履歴に残す職員を選択してください。支援記録の「記録職員名」とは別に扱います。</p>",
    error,
    render_field("現在の操作職員", select, true),
    '<div class="mock-status" role="note"><strong>職員候補を整える場合</strong><span>職員A/B/Cを実際の職員名へ編集したり、新しい職員を追加したりできます。</span>',
    render_button("secondary-button", "職員を追加・編集する", 'data-action="open-staff-management-from-operator"'),
    "</div>",
    button_row(buttons),
  ].join("");
}

// The usage notice: three lines and the one way out, acknowledging it.
export function render_trial_notice_body() {
  return [
    "<p>このアプリはPC内に記録を保存します。<br>個人情報は事業所の管理ルールに従って取り扱ってください。<br>詳しい注意事項は管理・設定から確認できます。</p>",
    button_row([render_button("primary-button", "内容を確認しました", 'data-action="acknowledge-trial-notice"')]),
  ].join("");
}

// The items of the setup guide, in their order.
const SETUP_GUIDE_ITEMS = Object.freeze([
  "必要な職員を職員管理で追加する",
  "利用者管理で利用者を登録する",
  "必要なら試作用メニューからサンプルデータを利用する",
  "バックアップを作成する",
  "WindowsのBitLockerまたはデバイス暗号化を確認する",
]);

// The setup guide: what to do before daily use, and three ways on, each of which
// stores that the guide was seen.
export function render_setup_guide_body() {
  const items = SETUP_GUIDE_ITEMS.map((item) => `<li>${escape_html(item)}</li>`).join("");
  return [
    "<p>日常利用を始める前に、次の項目を確認してください。</p>",
    `<ul class="plain-list">${items}</ul>`,
    button_row([
      render_button("secondary-button", "職員管理を開く", 'data-action="setup-guide-staff"'),
      render_button("secondary-button", "利用者登録を開く", 'data-action="setup-guide-user"'),
      render_button("primary-button", "あとで行う", 'data-action="setup-guide-later"'),
    ]),
  ].join("");
}

// The unsaved-input warning: stay with the input, or leave it. Asked before the window
// closes, leaving it ends the application.
export function render_unsaved_dialog_body(state) {
  const [question, leave_label, leave_action] = state.dialog.closing
    ? ["アプリを終了しますか？", "終了する", "close-window-without-save"]
    : ["画面を移動しますか？", "移動する", "leave-without-save"];
  return [
    `<p>入力内容が保存されていません。${question}</p>`,
    button_row([
      render_button("plain-button", "入力を続ける", 'data-action="close-dialog"'),
      render_button("danger-button", leave_label, `data-action="${leave_action}"`),
    ]),
  ].join("");
}

// The archive confirmation: the target's label (read back from the markup, so escaped
// again here), what archiving means, the reason box except for the preview with the
// notice of an empty reason, and cancel / archive.
export function render_archive_dialog_body(state) {
  const { dialog } = state;
  const reason =
    dialog.target === "mock"
      ? ""
      : render_field(
          "無効化理由",
          render_textarea('data-archive-reason="true" rows="3" maxlength="200"', state.archiveReason),
          true,
          "1文字以上200文字以内です。履歴に保存されます。",
        );
  // The notice of a refused press (an empty reason) stands beside the reason, in the
  // words of the toast that the dialog covers.
  const notice = dialog.reasonNotice
    ? `<div class="error-summary" role="alert"><p>${escape_html(dialog.reasonNotice)}</p></div>`
    : "";
  return [
    `<p class="modal-target">対象: ${escape_html(dialog.label)}</p>`,
    "<p>このデータを無効にします。<br>通常の一覧には表示されなくなります。<br>初期版では、画面から元に戻すことはできません。</p>",
    reason,
    notice,
    button_row([
      render_button("plain-button", "キャンセル", 'data-action="close-dialog"'),
      render_button("danger-button", "無効にする", 'data-action="confirm-archive"'),
    ]),
  ].join("");
}
