// The support-record form: the views `record-new` and `record-edit` with their four
// sections, the save bar and, for an opened record, the danger zone; and the two record
// conversions around it, from a loaded record into the form and from the form into the
// argument that the save commands take; and the actions of the saved panel and of the
// two previews of the save bar (the test menu draws the previews too). The flows that
// load and save the form, and the save buttons' actions, are in record_save.js.
import { format_display_date } from "../shared/dates.js";
import { open_dialog } from "../core/dialogs.js";
import { provide_actions, provide_view } from "../core/registries.js";
import { make_record_form } from "../state/form_factories.js";
import {
  escape_html,
  invalid_marks,
  render_button,
  render_error_list,
  render_field,
  render_long_text_field,
  loading_attributes,
} from "../core/html.js";
import { load_support_records } from "../core/loaders.js";
import { page } from "../core/page.js";
import { continue_after_saved_record, leave_saved_record, show_preview_record_errors } from "../state/records_part.js";
import { render_app } from "../core/render.js";
import { focus_first_needed_field } from "../core/focus_return.js";
import { choice_select_options, recording_staff_options, user_options } from "../shared/select_options.js";
import { MESSAGE_FIELDS } from "../shared/field_checks.js";
import { outcome_boxes, outcome_mark } from "../shared/outcome_boxes.js";
import { enter_view } from "../state/wanted_replies.js";
import { render_danger_zone, render_loading_box } from "./common/register_parts.js";

// The `SupportRecordInput` argument for `form`: texts exactly as held (the back end
// trims them), the two ids as numbers, and the optimistic token, which is the record's
// last change time as read, or null for a new record.
export function build_support_record_input(form) {
  const updated_at = typeof form.updatedAt === "string" && form.updatedAt !== "" ? form.updatedAt : null;
  return {
    userId: form.userId,
    recordDate: form.recordDate,
    attendanceCode: form.attendanceCode,
    startTime: form.startTime,
    endTime: form.endTime,
    workContent: form.workContent,
    conditionCode: form.conditionCode,
    moodCode: form.moodCode,
    personWords: form.personWords,
    achievements: form.achievements,
    difficulties: form.difficulties,
    staffSupport: form.staffSupport,
    nextNote: form.nextNote,
    staffId: form.staffId,
    expectedUpdatedAt: updated_at ?? form.expectedUpdatedAt ?? null,
  };
}

// The fields a loaded record copies into the form unchanged.
const DETAIL_FIELDS = Object.freeze([
  "id",
  "userId",
  "recordDate",
  "attendanceCode",
  "startTime",
  "endTime",
  "workContent",
  "conditionCode",
  "moodCode",
  "personWords",
  "achievements",
  "difficulties",
  "staffSupport",
  "nextNote",
  "staffId",
  "staffNameSnapshot",
  "createdAt",
  "updatedAt",
]);

// A record form holding the `SupportRecordDetail` `detail`, its last change time kept
// as the token that the update sends back.
export function record_form_from_detail(detail) {
  const form = make_record_form();
  for (const field of DETAIL_FIELDS) {
    if (detail[field] !== undefined && detail[field] !== null) form[field] = detail[field];
  }
  form.expectedUpdatedAt = form.updatedAt === "" ? null : form.updatedAt;
  return form;
}

// The attributes that mark record-form field `field` as failing while the form's error
// list names it (`errors`, the list's messages).
function failing(field, errors) {
  return invalid_marks("record-errors", errors, MESSAGE_FIELDS.record, field);
}

// A control's attributes that bind it to record-form field `field`, mark input into it
// as unsaved, and mark it as failing while `errors` name it.
function bound(field, errors) {
  return `data-record-field="${field}" data-dirty="true"${failing(field, errors)}`;
}

// An input of `type` for record-form field `field`.
function input_control(type, field, value, errors) {
  return `<input type="${type}" ${bound(field, errors)} value="${escape_html(value ?? "")}">`;
}

// A select for record-form field `field` with "選択してください" first.
function select_control(field, options_html, errors) {
  return `<select ${bound(field, errors)}><option value="">選択してください</option>${options_html}</select>`;
}

// One section of the form: its title as the heading that labels it, a line under it,
// and a two-column grid of fields.
function render_form_section(id, title, description, fields) {
  return [
    `<section class="form-section" aria-labelledby="${id}">`,
    `<div class="form-section-heading"><h3 id="${id}">${escape_html(title)}</h3><p>${escape_html(description)}</p></div>`,
    `<div class="form-grid">${fields.join("")}</div>`,
    "</section>",
  ].join("");
}

// The four sections of the form for `state.records.form`.
function render_record_sections(state) {
  const { form, formErrors: errors } = state.records;
  const { choices } = state;
  const long_text = (field, label) => render_long_text_field(field, label, form[field], failing(field, errors));
  return [
    render_form_section("record-section-basic", "1. 基本情報", "記録日、利用者、出席区分、時刻、職員名を確認します。", [
      render_field("記録日", input_control("date", "recordDate", form.recordDate, errors), true),
      render_field("利用者", select_control("userId", user_options(state.users.items, form.userId), errors), true),
      render_field(
        "出席区分",
        select_control("attendanceCode", choice_select_options(choices.attendance, form.attendanceCode), errors),
        true,
      ),
      render_field("開始時刻", input_control("time", "startTime", form.startTime, errors)),
      render_field("終了時刻", input_control("time", "endTime", form.endTime, errors)),
      render_field(
        "記録職員名",
        select_control("staffId", recording_staff_options(state.staff, form.staffId, form.staffNameSnapshot), errors),
        true,
      ),
    ]),
    render_form_section("record-section-state", "2. 状態", "体調と気分を選択します。", [
      render_field("体調", select_control("conditionCode", choice_select_options(choices.condition, form.conditionCode), errors), true),
      render_field("気分", select_control("moodCode", choice_select_options(choices.mood, form.moodCode), errors), true),
    ]),
    render_form_section(
      "record-section-work",
      "3. 作業と本人の様子",
      "作業内容、本人の発言、できたこと、困難だったことを入力します。",
      [
        long_text("workContent", "作業内容"),
        long_text("personWords", "本人の発言"),
        long_text("achievements", "できたこと"),
        long_text("difficulties", "困難だったこと"),
      ],
    ),
    render_form_section("record-section-support", "4. 支援と申し送り", "職員が行った支援と次回への申し送りを入力します。", [
      long_text("staffSupport", "職員が行った支援"),
      long_text("nextNote", "次回への申し送り"),
    ]),
  ].join("");
}

// The save bar: save (busy while a save runs), cancel, and the two previews. It stands
// after the form, not inside it, as the user and staff forms' bars do: a sticky bar
// cannot leave the box it stands in, and the form's box begins below the error list and
// the saved panel, so inside it the bar could not rise to the window's bottom edge while
// the form's top is still below it. `reading` as for the form.
function render_action_bar(state, mode, reading) {
  const saving = state.records.saving;
  const save_action = mode === "edit" ? "save-record-edit" : "save-record-new";
  return [
    `<div class="form-actions" role="group" aria-label="支援記録フォームの操作"${loading_attributes(reading)}>`,
    render_button("primary-button", saving ? "保存中" : "保存する", `data-action="${save_action}"`, saving),
    render_button("plain-button", "キャンセル", 'data-nav="records"'),
    render_button("secondary-button", "入力エラー表示を確認", 'data-action="show-errors"'),
    render_button("secondary-button", "二重登録警告を確認", 'data-action="show-duplicate"'),
    "</div>",
  ].join("");
}

// The danger zone of an opened record: its archive button, which names the record by
// its date and does nothing while the form holds no record id.
function render_record_danger_zone(form) {
  const id = form.id === null || form.id === undefined ? "" : escape_html(form.id);
  const label = `${format_display_date(form.recordDate)}の支援記録`;
  return render_danger_zone(
    "この記録を無効にする",
    `data-record-archive="${id}" data-record-label="${escape_html(label)}"`,
    "record-danger-title",
  );
}

// The id of the panel shown after a new record was saved, until the form is used again.
export const SAVED_PANEL_ID = "record-saved-panel";

// That panel: what happened and the ways on.
const SAVED_PANEL = [
  `<div class="mock-status" id="${SAVED_PANEL_ID}" role="status"${outcome_mark("record-saved")}><strong>保存しました</strong>`,
  "<span>保存済みの記録を誤って再保存しないよう、新しい入力フォームに切り替わっています。</span>",
  '<div class="button-row">',
  render_button("primary-button", "一覧へ戻る", 'data-action="record-save-back-list"'),
  render_button("secondary-button", "続けて入力する", 'data-action="record-save-continue"'),
  "</div></div>",
].join("");

// The form view in `mode` `new` or `edit`.
export function render_record_form_view(state, mode) {
  const { records } = state;
  const editing = mode === "edit";
  const parts = [
    `<h2 id="screen-title">${editing ? "支援記録編集" : "支援記録登録"}</h2>`,
    '<p class="subtext">日々の支援記録を入力してSQLiteに保存する画面です。職員が入力した事実だけを保存します。</p>',
    `<div class="button-row top-actions">${render_button("secondary-button", "記録一覧へ戻る", 'data-nav="records"')}</div>`,
    render_error_list("支援記録の入力内容を確認してください", records.formErrors, { outcome: "record-errors" }),
  ];
  if (!editing && records.savedContext) parts.push(SAVED_PANEL);
  const reading = editing && records.loading;
  if (reading) parts.push(render_loading_box("読み込み中", "編集する支援記録を確認しています。"));
  parts.push(
    `<form class="stacked-form" data-form="record"${loading_attributes(reading)}>`,
    render_record_sections(state),
    "</form>",
    render_action_bar(state, mode, reading),
  );
  if (editing) parts.push(render_record_danger_zone(records.form));
  return parts.join("");
}

provide_view("record-new", (state) => render_record_form_view(state, "new"));
provide_view("record-edit", (state) => render_record_form_view(state, "edit"));
provide_actions({
  "record-save-back-list": () => {
    leave_saved_record(page.state);
    enter_view(page.state, "records");
    return load_support_records();
  },
  // The pressed button goes with the panel: the focus goes to the first field the next
  // record needs, in view.
  "record-save-continue": async () => {
    page.state.dirty = false;
    continue_after_saved_record(page.state);
    await render_app();
    focus_first_needed_field(page.root.querySelector('form[data-form="record"]'));
  },
  "show-errors": () => {
    const state = page.state;
    enter_view(state, "record-new");
    state.message = "";
    show_preview_record_errors(state);
    render_app({ reveal: outcome_boxes("show-errors") });
  },
  "show-duplicate": () => {
    open_dialog(page.state, { type: "duplicate", candidates: [], pending: null });
    render_app();
  },
});
