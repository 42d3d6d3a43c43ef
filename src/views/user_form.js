// The user form of the views "利用者登録" and "利用者編集": registering a user, opening
// one for editing and saving it. The form has no control for the legal name: it keeps
// the `realName` it loaded and sends it back unchanged, so a name stored earlier
// survives every edit, and a user registered here has none.
import { commands } from "../core/bridge.js";
import { provide_actions, provide_click_marks, provide_flows, provide_view } from "../core/registries.js";
import { MESSAGE_FIELDS, check_user_form } from "../shared/field_checks.js";
import { make_user_form } from "../state/form_factories.js";
import {
  escape_html,
  invalid_marks,
  render_button,
  render_error_list,
  render_field,
  render_textarea,
  loading_attributes,
} from "../core/html.js";
import { load_audit_logs, load_users } from "../core/loaders.js";
import { user_status_options } from "../shared/select_options.js";
import { edit_button_click } from "./common/entry_opener.js";
import { register_form_flows } from "./common/register_form.js";
import { render_danger_zone, render_loading_box } from "./common/register_parts.js";
import { user_label } from "./users.js";

// The `input` argument of create_user and update_user: the texts exactly as held,
// untrimmed, the legal name included. The user code is never sent.
export function build_user_input(form) {
  return {
    displayName: form.displayName,
    realName: form.realName,
    kana: form.kana,
    note: form.note,
    status: form.status,
    startDate: form.startDate,
    endDate: form.endDate,
  };
}

// A user form holding the fields of `profile` (a UserProfile), the legal name included.
export function user_form_from_profile(profile) {
  return {
    id: profile.id,
    userCode: profile.userCode,
    displayName: profile.displayName,
    realName: profile.realName,
    kana: profile.kana,
    note: profile.note,
    status: profile.status,
    startDate: profile.startDate,
    endDate: profile.endDate,
  };
}

// The fields of the form, in their order, marked as failing where `errors` (the form's
// error list) name them; the read-only user code only when editing.
function render_user_fields(form, mode, errors) {
  const failing = (field) => invalid_marks("user-errors", errors, MESSAGE_FIELDS.user, field);
  // An editable text-like input bound to user-form field `field`, marking unsaved input.
  const user_input = (type, field, value, extra = "") =>
    `<input type="${type}" data-user-field="${field}" data-dirty="true" value="${escape_html(value)}"${extra}${failing(field)}>`;
  const fields = [];
  if (mode === "edit") {
    fields.push(
      render_field(
        "利用者コード",
        `<input type="text" value="${escape_html(form.userCode)}" readonly>`,
        false,
        "利用者コードは自動採番され、編集しても変わりません。",
      ),
    );
  }
  fields.push(
    render_field(
      "表示名",
      user_input("text", "displayName", form.displayName, ' maxlength="50" placeholder="例: 利用者A"'),
      true,
      "50文字以内です。空白だけでは保存できません。",
    ),
    '<div class="warning-box subtle full-span" role="note"><strong>本名欄について</strong><span>本名は必要な場合だけ入力してください。一覧、CSV、操作履歴には本名を表示しません。</span></div>',
    render_field("フリガナ", user_input("text", "kana", form.kana, ' maxlength="80"'), false, "80文字以内です。"),
    render_field(
      "利用状態",
      `<select data-user-field="status" data-dirty="true"${failing("status")}>${user_status_options(form.status)}</select>`,
      true,
    ),
    render_field(
      "利用開始日",
      user_input("date", "startDate", form.startDate),
      false,
      "任意です。未来日でも保存前に内容を確認してください。",
    ),
    render_field("利用終了日", user_input("date", "endDate", form.endDate), false, "任意です。利用終了でも必須ではありません。"),
    render_field(
      "メモ",
      render_textarea(`data-user-field="note" data-dirty="true" rows="5" maxlength="1000"${failing("note")}`, form.note),
      false,
      "上限1000文字です。",
      true,
    ),
  );
  return fields.join("");
}

// The form view in mode `new` or `edit`: heading, way back, errors, the loading note
// while a user is read for editing, the fields, the save bar and, when editing, the
// danger zone with the archive button.
export function render_user_form_view(state, mode) {
  const { users } = state;
  const { form } = users;
  const editing = mode === "edit";
  const save_action = editing ? "save-user-edit" : "save-user-new";
  const parts = [
    `<h2 id="screen-title">${editing ? "利用者編集" : "利用者登録"}</h2>`,
    '<p class="subtext">表示名や利用状態を入力してSQLiteに保存する画面です。表示名は匿名名でも実名でも使えます。</p>',
    `<div class="button-row top-actions">${render_button("secondary-button", "利用者一覧へ戻る", 'data-nav="users"')}</div>`,
    render_error_list("利用者情報を確認してください", users.formErrors, { outcome: "user-errors" }),
  ];
  const reading = editing && users.loading;
  if (reading) parts.push(render_loading_box("読み込み中", "編集する利用者情報を確認しています。"));
  parts.push(
    `<form class="form-grid user-form" data-form="user"${loading_attributes(reading)}>${render_user_fields(form, mode, users.formErrors)}</form>`,
    `<div class="form-actions" role="group" aria-label="利用者フォームの操作"${loading_attributes(reading)}>`,
    render_button("primary-button", users.saving ? "保存中" : "保存する", `data-action="${save_action}"`, users.saving),
    render_button("plain-button", "キャンセル", 'data-nav="users"'),
    "</div>",
  );
  if (editing) {
    const id = form.id === null || form.id === undefined ? "" : escape_html(form.id);
    parts.push(
      render_danger_zone(
        "この利用者を無効にする",
        `data-user-archive="${id}" data-user-label="${escape_html(user_label(form))}"`,
      ),
    );
  }
  return parts.join("");
}

const { open_for_edit: open_user_for_edit, save_form: save_user_form } = register_form_flows({
  part: (state) => state.users,
  editing_key: "editingUserId",
  edit_view: "user-edit",
  list_view: "users",
  guard: "user-save",
  save_action: "save-user",
  read: (id) => commands.get_user(id),
  create: (input) => commands.create_user(input),
  update: (id, input) => commands.update_user(id, input),
  form_from_reply: user_form_from_profile,
  make_form: make_user_form,
  check: check_user_form,
  build_input: build_user_input,
  created_text: "利用者を登録しました。",
  updated_text: "利用者情報を保存しました。",
  reloads: () => [load_users(), load_audit_logs()],
});
export { open_user_for_edit, save_user_form };

provide_view("user-new", (state) => render_user_form_view(state, "new"));
provide_view("user-edit", (state) => render_user_form_view(state, "edit"));
provide_flows({ open_user_for_edit });
provide_click_marks(edit_button_click("data-user-edit", open_user_for_edit));
provide_actions({
  "save-user-new": () => save_user_form("new"),
  "save-user-edit": () => save_user_form("edit"),
});
