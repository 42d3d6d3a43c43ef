// The initial-staff screen: shown instead of the main shell while the office has no
// active staff member, since every change is recorded under a staff member's name. Its
// fields are bound to the staff form, and the dialog layer can stand above it.
import { escape_html, render_button, render_field, render_textarea } from "../core/html.js";
import { render_staff_form_errors, staff_field_marks } from "../shared/staff_form_errors.js";

// True when the page is unlocked, the staff and record lists have been read, and no
// active staff member exists.
export function needs_initial_staff(state) {
  return (
    state.auth.authenticated &&
    !state.staffMembers.loading &&
    !state.records.loading &&
    state.staff.length === 0
  );
}

// The initial-staff screen; the frame puts the dialog layer after it (render.js).
export function render_initial_staff_screen(state) {
  const { form, saving } = state.staffMembers;
  const name_input = `<input type="text" data-staff-field="displayName" data-dirty="true" maxlength="50" placeholder="例: 山田職員" value="${escape_html(form.displayName)}"${staff_field_marks(state, "displayName")}>`;
  const code_input = `<input type="text" data-staff-field="staffCode" data-dirty="true" maxlength="50" placeholder="未入力なら自動発行" value="${escape_html(form.staffCode)}"${staff_field_marks(state, "staffCode")}>`;
  const memo_input = render_textarea(`data-staff-field="memo" data-dirty="true" rows="4" maxlength="1000"${staff_field_marks(state, "memo")}`, form.memo);
  return [
    '<section class="auth-panel">',
    '<h2 id="screen-title">最初の職員を登録してください</h2>',
    '<p class="subtext">操作履歴と支援記録で使用する職員名を登録します。あとから職員管理で追加・変更できます。</p>',
    '<div class="warning-box" role="note"><strong>職員登録が必要です</strong><span>有効な職員が0件のため、職員未登録のまま業務画面へ進めません。</span></div>',
    render_staff_form_errors(state),
    '<form class="form-grid auth-form" data-form="initial-staff">',
    render_field("職員表示名", name_input, true, "1文字以上50文字以内です。同じ表示名は登録できません。"),
    render_field("職員コード", code_input, false, "任意です。半角英数字、ハイフン、アンダースコアを使えます。"),
    render_field("メモ", memo_input, false, "上限1000文字です。", true),
    "</form>",
    '<div class="button-row">',
    render_button("primary-button", saving ? "登録中" : "登録して開始", 'data-action="save-initial-staff"', saving),
    "</div>",
    "</section>",
  ].join("");
}
