// The named transitions of the support-record part of the state (`records`): the forms
// of the new and edit views, the saved panel, the preview errors and the list's
// filters. Modules that do not own the part change it only through these ; the caller
// draws (the rule and the owners are in ui_state.js).
import { make_empty_record_filters, make_record_form } from "./form_factories.js";
import { note_form_replaced } from "./wanted_replies.js";

// The four messages of the record form's error preview, in their order.
const PREVIEW_RECORD_ERRORS = Object.freeze([
  "記録日を入力してください。",
  "利用者を選択してください。",
  "記録内容を1項目以上入力してください。",
  "終了時刻は開始時刻より後にしてください。",
]);

// Starts the new-record form afresh, without the context of a saved record.
export function start_new_record_form(state) {
  const { records } = state;
  records.form = make_record_form();
  records.formErrors = [];
  records.editingRecordId = null;
  records.savedContext = null;
}

// Marks the record created from `form` as saved: the next form starts with its date
// and staff member, and, with `show_panel`, the saved panel offers the next step.
export function mark_record_created(state, reply, show_panel) {
  const { records } = state;
  const context = { recordDate: reply?.recordDate, staffId: reply?.staffId };
  records.form = make_record_form(context);
  records.formErrors = [];
  records.savedContext = show_panel ? context : null;
}

// "続けて入力する" of the saved panel: a fresh form with the saved record's date and staff
// member; replies awaited for the form shown before are unwanted.
export function continue_after_saved_record(state) {
  const { records } = state;
  records.form = make_record_form(records.savedContext);
  records.formErrors = [];
  records.savedContext = null;
  note_form_replaced(state);
}

// "一覧へ戻る" of the saved panel: the panel goes; the next form starts without context.
export function leave_saved_record(state) {
  state.records.savedContext = null;
}

// Shows the four preview errors over the form as it is.
export function show_preview_record_errors(state) {
  state.records.formErrors = [...PREVIEW_RECORD_ERRORS];
}

// "条件をクリア" of the record list: no filter applied or drafted.
export function clear_record_filters(state) {
  const { records } = state;
  records.draftFilters = make_empty_record_filters();
  records.filters = make_empty_record_filters();
  records.filterErrors = [];
}
