// The staff form of the views "職員登録" and "職員編集": registering a staff member,
// opening one for editing (archived ones too) and saving it. The form's state select
// archives a member without a reason, or makes an archived one active again, which is
// the only way back. Renaming never rewrites the staff name kept in past records.
import { commands } from "../core/bridge.js";
import { provide_actions, provide_click_marks, provide_flows, provide_view } from "../core/registries.js";
import { check_staff_form } from "../shared/field_checks.js";
import { make_staff_form } from "../state/form_factories.js";
import { escape_html, render_button, render_field, render_textarea, loading_attributes } from "../core/html.js";
import { load_audit_logs, load_option_lists, load_staff_members } from "../core/loaders.js";
import { render_staff_form_errors, staff_field_marks } from "../shared/staff_form_errors.js";
import { edit_button_click } from "./common/entry_opener.js";
import { register_form_flows } from "./common/register_form.js";
import { render_danger_zone, render_loading_box } from "./common/register_parts.js";

// The `input` argument of create_staff_member and update_staff_member: the texts as
// held, untrimmed, the sort order as the number held (a fraction is refused by the
// command layer), and the state. An empty code asks the back end to assign one on
// create and to keep the stored one on update.
export function build_staff_member_input(form) {
  return {
    staffCode: form.staffCode,
    displayName: form.displayName,
    sortOrder: form.sortOrder,
    memo: form.memo,
    isArchived: form.isArchived === true,
  };
}

// A staff form holding the fields of `member` (a StaffMember).
export function staff_form_from_member(member) {
  return {
    id: member.id,
    staffCode: member.staffCode,
    displayName: member.displayName,
    sortOrder: member.sortOrder,
    memo: member.memo,
    isArchived: member.isArchived === true,
  };
}

// The fields of the form, in their order; every control marks unsaved input, and is
// marked as failing while the form's error box names it.
function render_staff_fields(state) {
  const { form } = state.staffMembers;
  const failing = (field) => staff_field_marks(state, field);
  const archived = form.isArchived === true;
  const state_options = [
    `<option value="false"${archived ? "" : " selected"}>有効</option>`,
    `<option value="true"${archived ? " selected" : ""}>無効</option>`,
  ].join("");
  return [
    render_field(
      "職員表示名",
      `<input type="text" data-staff-field="displayName" data-dirty="true" maxlength="50" placeholder="例: 職員A" value="${escape_html(form.displayName)}"${failing("displayName")}>`,
      true,
      "50文字以内です。同じ表示名は登録できません。",
    ),
    render_field(
      "職員コード",
      `<input type="text" data-staff-field="staffCode" data-dirty="true" maxlength="50" placeholder="未入力なら自動発行" value="${escape_html(form.staffCode)}"${failing("staffCode")}>`,
      false,
      "任意です。半角英数字、ハイフン、アンダースコアを使えます。",
    ),
    render_field(
      "表示順",
      `<input type="number" data-staff-field="sortOrder" data-dirty="true" min="0" step="1" value="${escape_html(form.sortOrder)}"${failing("sortOrder")}>`,
      false,
      "小さい数字ほど上に表示します。",
    ),
    render_field(
      "状態",
      `<select data-staff-field="isArchived" data-dirty="true">${state_options}</select>`,
      true,
      "無効にすると新規記録の職員候補から外れます。",
    ),
    render_field(
      "メモ",
      render_textarea(`data-staff-field="memo" data-dirty="true" rows="5" maxlength="1000"${failing("memo")}`, form.memo),
      false,
      "上限1000文字です。",
      true,
    ),
  ].join("");
}

// The form view in mode `new` or `edit`: heading, way back, errors, the loading note
// while a member is read for editing, the fields, the save bar and, when editing an
// active member, the danger zone with the archive button.
export function render_staff_form_view(state, mode) {
  const { staffMembers } = state;
  const { form } = staffMembers;
  const editing = mode === "edit";
  const save_action = editing ? "save-staff-edit" : "save-staff-new";
  const parts = [
    `<h2 id="screen-title">${editing ? "職員編集" : "職員登録"}</h2>`,
    '<p class="subtext">支援記録で選択する職員名を登録します。職員名を変更しても、過去記録の職員名は自動では書き換えません。</p>',
    `<div class="button-row top-actions">${render_button("secondary-button", "職員管理へ戻る", 'data-nav="staff"')}</div>`,
    render_staff_form_errors(state),
  ];
  const reading = editing && staffMembers.loading;
  if (reading) parts.push(render_loading_box("読み込み中", "編集する職員情報を確認しています。"));
  parts.push(
    `<form class="form-grid user-form" data-form="staff"${loading_attributes(reading)}>${render_staff_fields(state)}</form>`,
    `<div class="form-actions" role="group" aria-label="職員フォームの操作"${loading_attributes(reading)}>`,
    render_button(
      "primary-button",
      staffMembers.saving ? "保存中" : "保存する",
      `data-action="${save_action}"`,
      staffMembers.saving,
    ),
    render_button("plain-button", "キャンセル", 'data-nav="staff"'),
    "</div>",
  );
  if (editing && form.isArchived !== true) {
    const id = form.id === null || form.id === undefined ? "" : escape_html(form.id);
    parts.push(
      render_danger_zone(
        "この職員を無効にする",
        `data-staff-archive="${id}" data-staff-label="${escape_html(form.displayName)}"`,
      ),
    );
  }
  return parts.join("");
}

const { open_for_edit: open_staff_for_edit, save_form: save_staff_form } = register_form_flows({
  part: (state) => state.staffMembers,
  editing_key: "editingStaffId",
  edit_view: "staff-edit",
  list_view: "staff",
  guard: "staff-save",
  save_action: "save-staff",
  read: (id) => commands.get_staff_member(id),
  create: (input) => commands.create_staff_member(input),
  update: (id, input) => commands.update_staff_member(id, input),
  form_from_reply: staff_form_from_member,
  make_form: make_staff_form,
  check: check_staff_form,
  build_input: build_staff_member_input,
  created_text: "職員を登録しました。",
  updated_text: "職員情報を保存しました。",
  reloads: () => [load_staff_members(), load_option_lists(), load_audit_logs()],
});
export { open_staff_for_edit, save_staff_form };

provide_view("staff-new", (state) => render_staff_form_view(state, "new"));
provide_view("staff-edit", (state) => render_staff_form_view(state, "edit"));
provide_flows({ open_staff_for_edit });
provide_click_marks(edit_button_click("data-staff-edit", open_staff_for_edit));
provide_actions({
  "save-staff-new": () => save_staff_form("new"),
  "save-staff-edit": () => save_staff_form("edit"),
});
